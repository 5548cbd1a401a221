/*
 * Makes sine tones as WAV images in memory or on disk, turns such files into MP3 by running lame,
 * and measures the loudest sample of decoded audio.
 */
#include "support/music_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/audio/audio_wave.h"

std::vector<uint8_t> ToneWave(const ToneSpec& spec) {
    // Widened to 64 bits: at 44100 Hz the product passes 32 bits after some 97 seconds.
    const uint64_t frames = static_cast<uint64_t>(spec.rate) * spec.ms / 1000;
    std::vector<uint8_t> pcm;
    pcm.reserve(frames * spec.channels * (spec.bits / 8));
    for (uint64_t i = 0; i < frames; ++i) {
        const double v = spec.amplitude * std::sin(2 * std::numbers::pi * spec.hz * static_cast<double>(i) / spec.rate);
        for (uint16_t c = 0; c < spec.channels; ++c) {
            if (spec.bits == 8) {
                // 8-bit PCM is unsigned with silence at 128, so full amplitude runs from 1 to 255.
                pcm.push_back(static_cast<uint8_t>(std::lround(128 + v * 127)));
            } else {
                const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
                pcm.push_back(static_cast<uint8_t>(s));
                // Low byte first; the unsigned cast keeps the sign out of the shift.
                pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
            }
        }
    }
    const platform::PcmFormat format{spec.channels, spec.rate, spec.bits};
    return platform::BuildWaveImage(format, pcm.data(), static_cast<uint32_t>(pcm.size()));
}

void WriteToneWave(const std::string& hostPath, const ToneSpec& spec) {
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
    const std::vector<uint8_t> image = ToneWave(spec);
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

bool EncodeMp3(const std::string& wavHostPath, const std::string& mp3HostPath) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execlp("lame", "lame", "--quiet", "-b", "64", "--cbr", wavHostPath.c_str(), mp3HostPath.c_str(),
               static_cast<char*>(nullptr));
        // Reached only when lame could not be started; _exit leaves the parent's buffers and exit
        // handlers alone.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

float Peak(const std::vector<float>& samples, size_t from) {
    float peak = 0;
    // A `from` at or past the end gives 0.
    for (size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}
