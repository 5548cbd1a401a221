// Music files for tests: sine-tone WAVs made here, MP3s encoded from them with lame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToneSpec {
    uint32_t ms = 1000;
    uint32_t rate = 22050;
    uint16_t channels = 1;
    uint16_t bits = 16;  // 8 or 16 (PCM)
    double amplitude = 0.5;
    double hz = 440.0;
};

// The RIFF image of a tone: rate * ms / 1000 frames.
std::vector<uint8_t> ToneWave(const ToneSpec& spec);
// Writes the tone to a host path, creating its folders.
void WriteToneWave(const std::string& hostPath, const ToneSpec& spec);
// Encodes a WAV file as MP3 (CBR 64 kb/s) with lame; false when lame fails.
bool EncodeMp3(const std::string& wavHostPath, const std::string& mp3HostPath);
// The largest absolute sample of interleaved float frames.
float Peak(const std::vector<float>& samples, size_t from = 0);
