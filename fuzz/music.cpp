// A music file (VKR_MUSIC_MPEG: MPEG audio, else WAV) opened by its decoder, read through
// in pieces and sought; and for WAV, the clip reader of the voice path over the same bytes.
#include <vector>

#include "fuzz_support.h"
#include "platform/audio/audio_wave.h"
#include "platform/audio/music_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::WriteProgramFile("track", data, size);
    int error = 0;
#if VKR_MUSIC_MPEG
    std::unique_ptr<platform::music::Decoder> decoder = platform::music::OpenMpegDecoder(fuzz::ProgramFile("track"), error);
#else
    platform::music::IsWaveHeader(data, size);
    platform::WaveImageInfo info;
    platform::ParseWaveImage(data, size, info);
    std::unique_ptr<platform::music::Decoder> decoder = platform::music::OpenWaveDecoder(fuzz::ProgramFile("track"), error);
#endif
    if (!decoder) return 0;
    const int channels = decoder->Channels();
    if (channels < 1 || channels > 2) __builtin_trap();
    std::vector<float> frames(4096 * static_cast<size_t>(channels));
    // At most a few seconds' worth: the lengths a header claims can be huge.
    for (int pieces = 0; pieces < 64 && decoder->Read(frames.data(), 4096) > 0; ++pieces) {
    }
    decoder->Seek(decoder->LengthFrames() / 2);
    decoder->Read(frames.data(), 4096);
    decoder->Seek(decoder->LengthFrames() + 10);
    decoder->Read(frames.data(), 4096);
    return 0;
}
