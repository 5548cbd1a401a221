/*
 * Drives the wave output against a capturing audio device and checks which buffers reach it, what
 * is held back and how it recovers. The fixture installs the capture and a message sink, then
 * opens outputs with 128-byte buffers, 64 of them, and 50 ms waits. A test can stop the device
 * from completing buffers, which makes the waits time out without real playback. Opening already
 * plays one silent buffer, so the expected write counts start at 1.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/message_sink.h"
#include "platform/audio/audio_capture.h"
#include "voice/sound_out.h"

using platform::CaptureAudio;

namespace {

struct RecordingSink : IMessageSink {
    struct Notice {
        platform::String text;
        int type, ms;
    };
    std::vector<Notice> notices;
    int ShowMessage(platform::StringView text, int type, int ms) override {
        notices.push_back({platform::String(text), type, ms});
        return ID_OK;
    }
};

// The byte rate is the sample rate times 2, for one channel of 16 bits: 22050 gives 44100 bytes a
// second, the figure behind the time checks.
WAVEFORMATEX Mono16(uint32_t rate = 22050) { return WAVEFORMATEX{1, 1, rate, rate * 2, 2, 16, 0}; }

// The values start at 1, unlike the silent primer, and wrap from 255 to 0. They repeat only after
// 256 bytes, so two neighbouring 128-byte buffers differ and a swap would show.
std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{1});
    return v;
}

class SoundOutTest : public ::testing::Test {
protected:
    // The sink that was installed before is kept and put back in TearDown, so later tests don't
    // report to a destroyed fixture.
    void SetUp() override { m_previous = SetMessageSink(&m_sink); }
    void TearDown() override { SetMessageSink(m_previous); }

    // A fresh output with its device open; buffer waits of 50 ms.
    SoundOutPtr Open() {
        SoundOutPtr s(CreateWaveOutSound(128, 64, 50));
        EXPECT_TRUE(s);
        EXPECT_EQ(s->SetFormat(Mono16()), 1);
        return s;
    }
    std::vector<std::vector<uint8_t>> Writes(size_t device = 0) { return capture.Snapshot(device).writes; }

    CaptureAudio capture;
    RecordingSink m_sink;
    IMessageSink* m_previous = nullptr;
};

}  // namespace

TEST_F(SoundOutTest, OpeningPlaysOnePrimerBufferOfSilence) {
    SoundOutPtr s = Open();
    ASSERT_EQ(capture.DeviceCount(), 1u);
    EXPECT_EQ(Writes(), std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(128, 0)});
    EXPECT_EQ(capture.Snapshot(0).format, (platform::PcmFormat{1, 22050, 16}));
    EXPECT_TRUE(m_sink.notices.empty());
}

TEST_F(SoundOutTest, WritesFillWholeBuffersAndHoldTheRestUntilFlushed) {
    struct Case {
        uint32_t length;
        size_t fullBuffers;
        size_t heldBytes;
    };
    // 300 bytes are two buffers of 128 with 44 left over; 128 leaves nothing to flush; 100 fills
    // no buffer at all.
    for (const Case c : {Case{300, 2, 44}, Case{128, 1, 0}, Case{100, 0, 100}}) {
        SCOPED_TRACE(c.length);
        // A capture for each case makes its output device 0 with a fresh write count. It is
        // declared before the output so that it outlives it.
        CaptureAudio local;
        SoundOutPtr s = Open();
        const std::vector<uint8_t> data = Ramp(c.length);
        EXPECT_EQ(s->Write(data.data(), c.length), c.length);
        auto writes = local.Snapshot(0).writes;
        ASSERT_EQ(writes.size(), 1 + c.fullBuffers);
        for (size_t i = 0; i < c.fullBuffers; ++i)
            EXPECT_EQ(writes[1 + i], std::vector<uint8_t>(data.begin() + 128 * i, data.begin() + 128 * (i + 1)));

        // A write of nothing sends the held part.
        EXPECT_EQ(s->Write(data.data(), 0), c.heldBytes);
        writes = local.Snapshot(0).writes;
        ASSERT_EQ(writes.size(), 1 + c.fullBuffers + (c.heldBytes ? 1 : 0));
        if (c.heldBytes) {
            EXPECT_EQ(writes.back(), std::vector<uint8_t>(data.end() - c.heldBytes, data.end()));
        }
        EXPECT_EQ(s->Drain(), 1);
    }
}

TEST_F(SoundOutTest, DeviceThatNeverCompletesIsResetAndEveryBufferComesBack) {
    SoundOutPtr s = Open();
    // This comes after Open, so the primer has already completed and all 64 buffers are free.
    capture.SetAutoComplete(false);
    const std::vector<uint8_t> data(64 * 128 + 200, 7);
    // 64 buffers go out, then the wait for a 65th times out and the device is reset.
    EXPECT_EQ(s->Write(data.data(), static_cast<uint32_t>(data.size())), 64u * 128u);
    EXPECT_EQ(Writes().size(), 1u + 64u);
    EXPECT_EQ(capture.Snapshot(0).resets, 1u);
    EXPECT_EQ(capture.Pending(0), 0u);
    EXPECT_EQ(s->DrainNoWait(), 1);  // every unit is free again
    // And the output still works.
    EXPECT_EQ(s->Write(data.data(), 128), 128u);
    // Completion is still switched off, so the new buffer stays with the device.
    EXPECT_EQ(capture.Pending(0), 1u);
}

TEST_F(SoundOutTest, PausedDeviceKeepsItsBuffersWhenAWaitTimesOut) {
    SoundOutPtr s = Open();
    capture.SetAutoComplete(false);
    s->Pause();
    const std::vector<uint8_t> data(64 * 128 + 10, 3);
    // The write gives up after the same 64 buffers as on a running device, but a pause explains
    // why none came back, so there must be no reset, which would throw away the queued sound.
    EXPECT_EQ(s->Write(data.data(), static_cast<uint32_t>(data.size())), 64u * 128u);
    EXPECT_EQ(capture.Snapshot(0).resets, 0u);
    EXPECT_EQ(capture.Pending(0), 64u);
    EXPECT_EQ(s->DrainNoWait(), 0);
    s->Restart();
    // Restarting alone completes nothing here; the test has to finish the buffers by hand.
    capture.CompleteAll(0);
    EXPECT_EQ(s->DrainNoWait(), 1);
}

TEST_F(SoundOutTest, FormatChangeReopensOnTheNextWriteKeepingChannelVolumes) {
    SoundOutPtr s = Open();
    // Setting the format already in use returns 0 and leaves the device alone.
    EXPECT_EQ(s->SetFormat(Mono16()), 0);
    EXPECT_EQ(capture.DeviceCount(), 1u);

    ASSERT_EQ(s->SetChannelVolume(0, 0x1111), 1);
    ASSERT_EQ(s->SetChannelVolume(1, 0x2222), 1);
    EXPECT_EQ(s->SetFormat(Mono16(11025)), 1);
    // The new format is accepted, but the old device stays until the next write.
    EXPECT_EQ(capture.DeviceCount(), 1u);

    const std::vector<uint8_t> data = Ramp(128);
    EXPECT_EQ(s->Write(data.data(), 128), 128u);
    ASSERT_EQ(capture.DeviceCount(), 2u);
    EXPECT_FALSE(capture.Snapshot(0).open);
    const CaptureAudio::Device d = capture.Snapshot(1);
    EXPECT_EQ(d.format.sampleRate, 11025u);
    // Channel 0 is the low half and channel 1 the high half, so both settings were carried over to
    // the new device.
    EXPECT_EQ(d.volume, 0x22221111u);
    ASSERT_EQ(d.writes.size(), 2u);  // primer, then the data
    EXPECT_EQ(d.writes[1], data);
    // At 11025 Hz a second is 22050 bytes, so the time follows the new format.
    EXPECT_EQ(s->BytesToMilliseconds(22050), 1000u);
}

TEST_F(SoundOutTest, ChannelVolumesAreTheTwoHalvesOfTheDeviceVolume) {
    SoundOutPtr s = Open();
    ASSERT_EQ(s->SetVolume(0x0000FFFF), 1);
    ASSERT_EQ(s->SetChannelVolume(1, 0x1234), 1);
    EXPECT_EQ(s->GetVolume(), 0x1234FFFFu);
    EXPECT_EQ(s->GetChannelVolume(0), 0xFFFFu);
    EXPECT_EQ(s->GetChannelVolume(1), 0x1234u);
    EXPECT_EQ(s->GetChannelVolume(2), 0u);
    // A channel other than 0 or 1 sets the whole 32-bit volume, while reading such a channel gives
    // 0.
    ASSERT_EQ(s->SetChannelVolume(7, 0xABCD0123u), 1);
    EXPECT_EQ(s->GetVolume(), 0xABCD0123u);

    // This output never got a format, so it has no device: reading gives 0 and setting reports
    // failure.
    SoundOutPtr closed(CreateWaveOutSound(128, 64, 50));
    EXPECT_EQ(closed->GetVolume(), 0u);
    EXPECT_EQ(closed->SetVolume(5), 0);
    EXPECT_EQ(closed->SetChannelVolume(0, 5), 0);
}

TEST_F(SoundOutTest, OpenFailureIsShownAndWritesAreRefused) {
    capture.RefuseOpen(platform::kWaveNoDevice, 5);
    SoundOutPtr s(CreateWaveOutSound(128, 64, 50));
    // The result is 1 although the open fails: it tells that the format changed, and the failure
    // is shown through the sink.
    EXPECT_EQ(s->SetFormat(Mono16()), 1);
    ASSERT_EQ(m_sink.notices.size(), 1u);
    EXPECT_EQ(m_sink.notices[0].text, u"Return:2 -- LastError:5");
    EXPECT_EQ(m_sink.notices[0].type, MB_TYPE_TIMED);
    EXPECT_EQ(m_sink.notices[0].ms, 1200);
    const uint8_t data[4] = {};
    EXPECT_EQ(s->Write(data, 4), 0u);
    EXPECT_EQ(s->Drain(), 1);

    // A later format change opens it.
    capture.RefuseOpen(platform::kWaveOk);
    // The rate differs from the refused one, so this counts as a change and the open is tried
    // again.
    EXPECT_EQ(s->SetFormat(Mono16(16000)), 1);
    EXPECT_EQ(s->Write(data, 4), 4u);
}

TEST_F(SoundOutTest, TimesAreComputedWithoutOverflow) {
    SoundOutPtr s = Open();
    EXPECT_EQ(s->BytesToMilliseconds(44100), 1000u);
    // 100000000 * 1000 / 44100 is 2267573.69, and the fraction is dropped.
    EXPECT_EQ(s->BytesToMilliseconds(100000000u), 2267573u);  // 10^11 would wrap in 32 bits

    capture.SetAutoComplete(false);
    const std::vector<uint8_t> data(4410, 1);
    s->Write(data.data(), static_cast<uint32_t>(data.size()));
    // 4410 bytes are 34 full buffers and 58 bytes, which would stay held without this call.
    s->FlushPartial();
    // Nothing of it has played yet: the primer only.
    EXPECT_EQ(s->GetPendingTime(), s->BytesToMilliseconds(4410 - 128));
    capture.CompleteAll(0);
    EXPECT_EQ(s->GetPendingTime(), 0u);

    SoundOutPtr none(CreateWaveOutSound(128, 64, 50));
    // Without a format there is no byte rate to divide by, and the answer is 0.
    EXPECT_EQ(none->BytesToMilliseconds(1000), 0u);
    EXPECT_EQ(none->GetPendingTime(), 0u);
}
