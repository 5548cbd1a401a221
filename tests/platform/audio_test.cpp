/*
 * Drives wave output through CaptureAudio, which records what a device is given, and at the end
 * through SDL's dummy driver. A buffer is prepared, written, handed back with a Done message and
 * then unprepared, and breaking that order gives an error code. CaptureAudio is constructed before
 * anything is opened, and its device numbers follow the order of opening from 0. The wave image
 * tests build an image in memory and parse it again, and PlaySoundMemory plays such an image from
 * parsing to closing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_capture.h"
#include "platform/audio/audio_wave.h"
#include "platform/base/sync.h"

using namespace platform;

namespace {

// Records the callback's messages and the buffers handed back, in order.
struct Listener {
    // No lock guards these vectors, so a Listener suits only callbacks that don't overlap with
    // each other or with the test's reads.
    std::vector<WaveMessage> messages;
    std::vector<WaveBuffer*> done;
    // A static function fits the plain callback pointer, and the object travels through the
    // instance pointer. It has to outlive the output, because closing sends a message too.
    static void Proc(WaveMessage m, void* instance, WaveBuffer* b) {
        auto* self = static_cast<Listener*>(instance);
        self->messages.push_back(m);
        if (m == WaveMessage::Done) self->done.push_back(b);
    }
};

// One second in this format is 22050 samples of 2 bytes, so 44100 bytes.
const PcmFormat kMono16{1, 22050, 16};

}  // namespace

TEST(CaptureAudio, BuffersPlayInOrderAndResetHandsBackEveryPendingOne) {
    CaptureAudio capture;
    // With automatic completion off, written buffers stay pending until the test completes or
    // resets them.
    capture.SetAutoComplete(false);
    Listener listener;
    auto out = OpenWaveOut(kMono16, &Listener::Proc, &listener);
    ASSERT_TRUE(out);
    ASSERT_EQ(listener.messages, std::vector<WaveMessage>{WaveMessage::Opened});

    uint8_t data[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    WaveBuffer b[3];
    for (int i = 0; i < 3; ++i) {
        b[i].data = data[i];
        b[i].length = 4;
    }
    // The refused write leaves no trace: only the three accepted ones are counted below.
    EXPECT_EQ(out->Write(b[0]), kWaveUnprepared);
    for (auto& x : b) ASSERT_EQ(out->Prepare(x), kWaveOk);
    for (auto& x : b) ASSERT_EQ(out->Write(x), kWaveOk);
    // A queued buffer belongs to the device: it can be neither queued again nor unprepared until
    // it is handed back.
    EXPECT_EQ(out->Write(b[0]), kWaveStillPlaying);
    EXPECT_EQ(out->Unprepare(b[0]), kWaveStillPlaying);
    EXPECT_EQ(capture.Pending(0), 3u);

    // The oldest write completes first, and the position grows by that buffer's 4 bytes.
    ASSERT_TRUE(capture.CompleteNext(0));
    EXPECT_EQ(listener.done, std::vector<WaveBuffer*>{&b[0]});
    EXPECT_TRUE(b[0].flags & kWaveBufferDone);
    EXPECT_EQ(out->PositionBytes(), 4u);

    // Reset hands back b[1] and b[2] through the same Done message, in write order, and sets the
    // position to 0 instead of moving it on to 12.
    out->Reset();
    EXPECT_EQ(listener.done, (std::vector<WaveBuffer*>{&b[0], &b[1], &b[2]}));
    EXPECT_EQ(capture.Pending(0), 0u);
    EXPECT_EQ(out->PositionBytes(), 0u);
    EXPECT_EQ(out->Unprepare(b[1]), kWaveOk);

    // The record of writes outlasts Reset, so the bytes of b[2] can still be checked though it was
    // never completed as played.
    const CaptureAudio::Device d = capture.Snapshot(0);
    ASSERT_EQ(d.writes.size(), 3u);
    EXPECT_EQ(d.writes[2], std::vector<uint8_t>(4, 3));
    EXPECT_EQ(d.format, kMono16);

    // Destroying the output closes the device. Its entry stays readable afterwards, with open
    // turned to false.
    out.reset();
    EXPECT_EQ(listener.messages.back(), WaveMessage::Closed);
    EXPECT_FALSE(capture.Snapshot(0).open);
}

TEST(CaptureAudio, RefusedOpenReportsItsCodes) {
    CaptureAudio capture;
    capture.RefuseOpen(kWaveNoDevice, 1200);
    Listener listener;
    int result = 0, lastError = 0;
    EXPECT_FALSE(OpenWaveOut(kMono16, &Listener::Proc, &listener, &result, &lastError));
    EXPECT_EQ(result, kWaveNoDevice);
    EXPECT_EQ(lastError, 1200);
    // A failed open sends no message at all, not even Opened.
    EXPECT_TRUE(listener.messages.empty());

    // Three channels are refused for the format itself, so the code differs from the kWaveNoDevice
    // set above. The last error pointer may be left out.
    EXPECT_FALSE(OpenWaveOut(PcmFormat{3, 22050, 16}, nullptr, nullptr, &result));
    EXPECT_EQ(result, kWaveBadFormat);
}

TEST(CaptureAudio, ListenerSeesEveryWriteAndKeepingCanBeTurnedOff) {
    CaptureAudio capture;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> heard;
    capture.SetListener([&](size_t device, const uint8_t* data, size_t length) {
        heard.emplace_back(device, std::vector<uint8_t>(data, data + length));
    });
    // The callback is optional. These two outputs become devices 0 and 1.
    auto first = OpenWaveOut(kMono16, nullptr, nullptr);
    auto second = OpenWaveOut(kMono16, nullptr, nullptr);
    ASSERT_TRUE(first && second);
    uint8_t data[2][2] = {{1, 1}, {2, 2}};
    WaveBuffer b[2] = {{data[0], 2, 0}, {data[1], 2, 0}};
    ASSERT_EQ(first->Prepare(b[0]), kWaveOk);
    ASSERT_EQ(first->Write(b[0]), kWaveOk);
    // Switched off between the two writes: device 0 keeps its one write and device 1 keeps none,
    // while the listener and the total still count both.
    capture.SetKeepWrites(false);
    ASSERT_EQ(second->Prepare(b[1]), kWaveOk);
    ASSERT_EQ(second->Write(b[1]), kWaveOk);

    using Heard = std::vector<std::pair<size_t, std::vector<uint8_t>>>;
    EXPECT_EQ(heard, (Heard{{0, {1, 1}}, {1, {2, 2}}}));
    EXPECT_EQ(capture.Snapshot(0).writes.size(), 1u);
    EXPECT_TRUE(capture.Snapshot(1).writes.empty());
    EXPECT_EQ(capture.TotalWrites(), 2u);
}

TEST(WaveImage, BuildsAndParsesChunks) {
    const uint8_t pcm[6] = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> image = BuildWaveImage(PcmFormat{2, 44100, 16}, pcm, 6);
    // 12 bytes of RIFF header, 24 of "fmt " chunk and 8 of data header make 44, and the 6 sample
    // bytes make 50.
    ASSERT_EQ(image.size(), 50u);
    WaveImageInfo info;
    ASSERT_TRUE(ParseWaveImage(image.data(), image.size(), info));
    EXPECT_EQ(info.formatTag, 1);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100u);
    // A block is 2 channels of 2 bytes, so 4 bytes, and 44100 blocks a second give 176400.
    EXPECT_EQ(info.avgBytesPerSec, 176400u);
    EXPECT_EQ(info.blockAlign, 4);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.dataOffset, 44u);
    EXPECT_EQ(info.dataLength, 6u);

    // An odd-sized chunk before "fmt " is padded to an even size.
    std::vector<uint8_t> padded(image.begin(), image.begin() + 12);
    // The size field says 3 and the last 0 is the pad byte. The chunk takes 12 bytes in all, which
    // moves the data from 44 to 56.
    const uint8_t junk[] = {'J', 'U', 'N', 'K', 3, 0, 0, 0, 9, 9, 9, 0};
    padded.insert(padded.end(), std::begin(junk), std::end(junk));
    padded.insert(padded.end(), image.begin() + 12, image.end());
    ASSERT_TRUE(ParseWaveImage(padded.data(), padded.size(), info));
    EXPECT_EQ(info.dataOffset, 56u);

    // A data chunk longer than the image is cut to what is there.
    image.resize(47);
    ASSERT_TRUE(ParseWaveImage(image.data(), image.size(), info));
    // 47 bytes less the 44 before the samples leave 3, though the chunk header still says 6.
    EXPECT_EQ(info.dataLength, 3u);
}

TEST(WaveImage, RejectsDamagedImages) {
    const uint8_t pcm[2] = {0, 0};
    const std::vector<uint8_t> good = BuildWaveImage(kMono16, pcm, 2);
    WaveImageInfo info;
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Each case changes one byte of a valid image: offset 16 is the low byte of the "fmt " size,
    // and 36 is the first letter of "data".
    const Case cases[] = {
        {"not RIFF", 0, 'X'},
        {"not WAVE", 8, 'X'},
        {"fmt shorter than 14 bytes", 16, 12},
        {"no data chunk", 36, 'x'},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_FALSE(ParseWaveImage(bad.data(), bad.size(), info)) << c.what;
    }
    // One byte short of the 12-byte RIFF header.
    EXPECT_FALSE(ParseWaveImage(good.data(), 11, info));
    EXPECT_FALSE(ParseWaveImage(nullptr, 0, info));
}

TEST(PlaySoundMemory, PlaysAtTheDeviceVolumeAndRefusesWhileOnePlays) {
    CaptureAudio capture;
    const uint8_t pcm[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    const std::vector<uint8_t> image = BuildWaveImage(kMono16, pcm, 8);

    SetDeviceVolume(0x12341234u);
    ASSERT_TRUE(PlaySoundMemory(image.data(), image.size()));
    // Changed only after the sound has ended, so the recorded volume shows what was in force while
    // it played.
    SetDeviceVolume(0xFFFFFFFFu);
    CaptureAudio::Device d = capture.Snapshot(0);
    EXPECT_EQ(d.Bytes(), std::vector<uint8_t>(pcm, pcm + 8));
    EXPECT_EQ(d.volume, 0x12341234u);
    EXPECT_FALSE(d.open);

    capture.SetAutoComplete(false);
    // Without automatic completion this call blocks until its buffer is completed, so it needs its
    // own thread.
    auto first = std::async(std::launch::async, [&] { return PlaySoundMemory(image.data(), image.size()); });
    // The earlier sound made write 1, so the second write proves that this one is now playing.
    // Only then is the refusal below certain.
    ASSERT_TRUE(capture.WaitForWrites(2, 5000));
    EXPECT_FALSE(PlaySoundMemory(image.data(), image.size()));
    // This must come before first.get(), which would otherwise wait for a buffer nobody completes.
    // The count of 2 shows that the refused call opened no device.
    capture.CompleteAll(1);
    EXPECT_TRUE(first.get());
    EXPECT_EQ(capture.DeviceCount(), 2u);

    const uint8_t notWave[4] = {'R', 'I', 'F', 'F'};
    EXPECT_FALSE(PlaySoundMemory(notWave, sizeof notWave));
}

// The real backend through SDL's dummy driver: one second of sound plays out and every
// buffer comes back.
TEST(SdlAudio, DummyDriverPlaysOneSecondAndHandsEveryBufferBack) {
    // Must be set before the output is opened, as SDL reads it when it picks a driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct Counter {
        std::atomic<int> done{0};
        Event all{true, false};
        int expected = 0;
        static void Proc(WaveMessage m, void* instance, WaveBuffer*) {
            auto* self = static_cast<Counter*>(instance);
            // Other messages are not counted, and the comparison holds just once, at the tenth
            // Done.
            if (m == WaveMessage::Done && ++self->done == self->expected) self->all.Set();
        }
    } counter;
    std::vector<uint8_t> second(44100);
    // Sets the high byte of each little-endian sample, giving 4096 or -4096. The sign flips every
    // 100 bytes, so every 50 samples.
    for (size_t i = 0; i < second.size(); i += 2) second[i + 1] = (i / 100) % 2 ? 0x10 : 0xF0;
    std::vector<WaveBuffer> buffers(10);
    // Set before opening, because the callback reads it.
    counter.expected = static_cast<int>(buffers.size());

    int result = -1;
    auto out = OpenWaveOut(kMono16, &Counter::Proc, &counter, &result);
    ASSERT_TRUE(out) << "result " << result;
    for (size_t i = 0; i < buffers.size(); ++i) {
        buffers[i].data = second.data() + i * 4410;
        buffers[i].length = 4410;
        ASSERT_EQ(out->Prepare(buffers[i]), kWaveOk);
        ASSERT_EQ(out->Write(buffers[i]), kWaveOk);
    }
    ASSERT_TRUE(counter.all.Wait(10000));
    EXPECT_EQ(out->PositionBytes(), 44100u);
    for (auto& b : buffers) EXPECT_EQ(out->Unprepare(b), kWaveOk);
}
