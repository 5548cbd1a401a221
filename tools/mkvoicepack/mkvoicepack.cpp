// mkvoicepack: builds and lists voice clip packs.
//
//   mkvoicepack build MANIFEST OUT   pack from "name = file.wav" lines (16-bit mono PCM WAVs
//                                    of one sample rate; paths relative to the manifest)
//   mkvoicepack dump PACK            the pack's format and clips with their lengths
//   mkvoicepack demo OUT [CLIPS]     the demo pack from a clip list (name<TAB>pinyin or
//                                    name<TAB>@tone F:MS ...): Mandarin spoken by espeak-ng's
//                                    cmn-latn-pinyin voice, tones synthesised; 22050 Hz,
//                                    16-bit mono, silence trimmed
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/audio_wave.h"
#include "platform/base/byte_order.h"
#include "platform/base/fs.h"
#include "voice/voice_pack_format.h"

// Gathers clips of 16-bit mono PCM, from WAV files, espeak-ng or synthesised tones, and packs them
// in one step at the end. Build and Demo fill a vector of VoiceClip line by line and call
// WritePack only after the whole list has been read without error, so a bad line leaves the output
// file untouched. Both read WAVs through ReadMonoWave, which is why a pack can hold a single
// format. Dump goes the other way and decodes a pack's header and clip table. Failures pass
// through Fail, whose 1 travels back through main as the exit status.
extern char** environ;

namespace {

constexpr uint32_t kDemoRate = 22050;

int Fail(const std::string& message) {
    std::fprintf(stderr, "mkvoicepack: %s\n", message.c_str());
    return 1;
}

// Replaces whatever out held. An empty file still counts as read, so callers check the size
// themselves before decoding.
bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Fields in order: tag 1 (PCM), one channel, the rate, bytes per second, 2 bytes per frame, 16
// bits, no extra bytes. A rate of 22050 gives 44100 bytes per second.
WAVEFORMATEX MonoFormat(uint32_t rate) { return WAVEFORMATEX{1, 1, rate, rate * 2, 2, 16, 0}; }

// The PCM of a 16-bit mono PCM WAV file; `rate` receives its sample rate.
bool ReadMonoWave(const std::string& path, std::vector<uint8_t>& pcm, uint32_t& rate, std::string& error) {
    std::vector<uint8_t> image;
    if (!ReadAll(path, image)) {
        error = "cannot read " + path;
        return false;
    }
    platform::WaveImageInfo info;
    if (!platform::ParseWaveImage(image.data(), image.size(), info)) {
        error = path + ": not a RIFF wave file";
        return false;
    }
    if (info.formatTag != 1 || info.channels != 1 || info.bitsPerSample != 16) {
        error = path + ": not 16-bit mono PCM";
        return false;
    }
    // Each sample takes two bytes, so an odd length would leave half a sample at the end.
    if (info.dataLength % 2 != 0) {
        error = path + ": odd data length";
        return false;
    }
    // pcm and rate are set only after all checks have passed; on failure they keep the caller's
    // values and error holds the reason.
    pcm.assign(image.begin() + static_cast<std::ptrdiff_t>(info.dataOffset),
               image.begin() + static_cast<std::ptrdiff_t>(info.dataOffset + info.dataLength));
    rate = info.sampleRate;
    return true;
}

// Passes a fresh random seed to BuildVoicePack on each call. An empty pack is taken as failure and
// nothing is written, so callers report that case and a failed write with the same message.
bool WritePack(const std::string& out, const WAVEFORMATEX& format, const std::vector<VoiceClip>& clips) {
    std::random_device seed;
    const std::vector<uint8_t> pack = BuildVoicePack(format, clips, seed());
    if (pack.empty()) return false;
    return platform::fs::WriteFileAtomic(out, pack.data(), pack.size());
}

// ---- build ----------------------------------------------------------------------------------

int Build(const std::string& manifest, const std::string& out) {
    std::ifstream in(manifest);
    if (!in) return Fail("cannot read " + manifest);
    const std::filesystem::path folder = std::filesystem::path(manifest).parent_path();
    std::vector<VoiceClip> clips;
    uint32_t packRate = 0;
    std::string line;
    // The counter advances for blank and comment lines too, so error messages give the line's true
    // position in the manifest.
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first '=', so a file name may contain that character but a clip name
        // can't.
        const size_t eq = line.find('=');
        const std::string where = manifest + ":" + std::to_string(number);
        if (eq == std::string::npos) return Fail(where + ": expected name = file.wav");
        const std::string name = Trim(line.substr(0, eq)), file = Trim(line.substr(eq + 1));
        if (name.empty() || file.empty()) return Fail(where + ": expected name = file.wav");
        VoiceClip clip{platform::Utf8ToUtf16(name), {}};
        // The length is counted after conversion to UTF-16, so a character outside the basic plane
        // takes two units.
        if (clip.name.size() >= kVoiceClipNameUnits) return Fail(where + ": name longer than 31 units");
        uint32_t rate = 0;
        std::string error;
        // A relative file is joined to the manifest's folder; an absolute path replaces the folder
        // altogether.
        if (!ReadMonoWave((folder / file).string(), clip.pcm, rate, error)) return Fail(where + ": " + error);
        // Zero means no clip has set the rate yet; from then on each clip must match, because the
        // pack stores one format for all of them.
        if (packRate != 0 && rate != packRate) return Fail(where + ": sample rate differs from the first clip's");
        packRate = rate;
        clips.push_back(std::move(clip));
    }
    if (clips.empty()) return Fail(manifest + ": no clips");
    if (!WritePack(out, MonoFormat(packRate), clips)) return Fail("cannot write " + out);
    std::printf("%zu clips written to %s\n", clips.size(), out.c_str());
    return 0;
}

// ---- dump -----------------------------------------------------------------------------------

int Dump(const std::string& path) {
    std::vector<uint8_t> pack;
    if (!ReadAll(path, pack)) return Fail("cannot read " + path);
    // Must come before the format and the count are decoded, as both are read from fixed positions
    // in the header.
    if (pack.size() < kVoicePackHeaderSize) return Fail(path + ": shorter than a pack header");
    WAVEFORMATEX f{};
    ReadWaveFormat(pack.data(), f);
    const uint32_t count = platform::LoadLe32(pack.data() + kWaveFormatSize);
    std::printf("format: tag %u, %u channel(s), %u Hz, %u bits\nclips: %u\n", f.wFormatTag, f.nChannels,
                f.nSamplesPerSec, f.wBitsPerSample, count);
    // Widening count to 64 bits keeps a huge value from wrapping to a small product and passing.
    // Once this holds, each entry read in the loop lies inside the file.
    if (kVoicePackHeaderSize + kVoiceClipEntrySize * static_cast<uint64_t>(count) > pack.size())
        return Fail(path + ": the clip table does not fit the file");
    for (uint32_t i = 0; i < count; ++i) {
        VOICE_CLIP_ENTRY e{};
        ReadClipEntry(pack.data() + kVoicePackHeaderSize + kVoiceClipEntrySize * i, e);
        // The sum is 64-bit for the same reason: offset 0xFFFFFFF0 plus length 0x20 would wrap to
        // 0x10 in 32 bits. A clip ending exactly at the end of the file is inside; one beyond it
        // is only marked, and the listing goes on.
        const bool inside = static_cast<uint64_t>(e.dwOffset) + e.dwLength <= pack.size();
        std::printf("%u\t%s\t%u\t%u%s\n", i, platform::Utf16ToUtf8(UnmaskClipName(e)).c_str(), e.dwOffset,
                    e.dwLength, inside ? "" : "\t(past the end of the file)");
    }
    return 0;
}

// ---- demo -----------------------------------------------------------------------------------

void AppendSample(std::vector<uint8_t>& pcm, double v) {
    const int s = static_cast<int>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    pcm.push_back(static_cast<uint8_t>(s & 0xFF));
    pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
}

// "F:MS F:MS ...": sine segments (F = 0 is silence) with 5 ms fades.
bool SynthesiseTone(const std::string& spec, std::vector<uint8_t>& pcm) {
    std::istringstream in(spec);
    std::string segment;
    bool any = false;
    while (in >> segment) {
        unsigned freq = 0, ms = 0;
        if (std::sscanf(segment.c_str(), "%u:%u", &freq, &ms) != 2 || ms == 0 || ms > 5000 || freq > 10000) return false;
        // 100 ms gives 2205 samples, and the fade spans 110.
        const size_t n = static_cast<size_t>(kDemoRate) * ms / 1000, fade = kDemoRate / 200;
        for (size_t i = 0; i < n; ++i) {
            // The smallest of the three terms wins: a rise from 0 at the start, full level in the
            // middle, a fall at the end. Sample 55 gets half the level. The ramps avoid clicks
            // where segments meet, and a segment shorter than two fades never reaches full level.
            const double envelope = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - i) / fade});
            AppendSample(pcm, freq ? 0.5 * envelope * std::sin(2.0 * M_PI * freq * i / kDemoRate) : 0.0);
        }
        any = true;
    }
    // A spec without segments is an error, not an empty clip.
    return any;
}

// Drops leading and trailing silence, keeping 25 ms around the sound.
void TrimSilence(std::vector<uint8_t>& pcm) {
    const size_t frames = pcm.size() / 2;
    auto loud = [&](size_t i) { return std::abs(static_cast<int16_t>(platform::LoadLe16(pcm.data() + 2 * i))) > 400; };
    size_t first = 0;
    while (first < frames && !loud(first)) ++first;
    // Leaves a clip with no loud sample as it is. This also covers empty PCM, where frames - 1
    // below would wrap around.
    if (first == frames) return;
    size_t last = frames - 1;
    while (last > first && !loud(last)) --last;
    // 551 frames at the demo rate. Both ends are limited to the clip, so sound close to an edge
    // just keeps less padding.
    const size_t pad = kDemoRate / 40;
    const size_t from = first > pad ? first - pad : 0;
    const size_t to = std::min(frames, last + 1 + pad);
    pcm = std::vector<uint8_t>(pcm.begin() + 2 * from, pcm.begin() + 2 * to);
}

// Runs espeak-ng (never through a shell) to speak pinyin into a WAV file.
bool Speak(const std::string& pinyin, const std::string& wav, std::string& error) {
    std::vector<std::string> args = {"espeak-ng", "-v", "cmn-latn-pinyin", "-w", wav, pinyin};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the process has been
    // started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot run espeak-ng";
        return false;
    }
    int status = 0;
    // Waiting ensures the WAV is complete before the caller reads it. Death by a signal counts as
    // failure, like a non-zero exit.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "espeak-ng failed on \"" + pinyin + "\"";
        return false;
    }
    return true;
}

int Demo(const std::string& out, const std::string& list) {
    std::ifstream in(list);
    if (!in) return Fail("cannot read " + list);
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/mkvoicepack-XXXXXX";
    if (!mkdtemp(tmpl)) return Fail("cannot make a temporary folder");
    // One path serves all spoken clips; each is loaded into memory before the next overwrites it.
    const std::string wav = std::string(tmpl) + "/clip.wav";
    std::vector<VoiceClip> clips;
    std::string line, error;
    int result = 0;
    // Errors inside the loop set result instead of returning, so that the temporary folder is
    // still removed below.
    for (int number = 1; result == 0 && std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = list + ":" + std::to_string(number);
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            result = Fail(where + ": expected name<TAB>spoken text");
            break;
        }
        VoiceClip clip{platform::Utf8ToUtf16(line.substr(0, tab)), {}};
        const std::string said = Trim(line.substr(tab + 1));
        if (said.rfind("@tone", 0) == 0) {
            if (!SynthesiseTone(said.substr(5), clip.pcm)) result = Fail(where + ": bad tone");
        } else {
            uint32_t rate = 0;
            if (!Speak(said, wav, error) || !ReadMonoWave(wav, clip.pcm, rate, error))
                result = Fail(where + ": " + error);
            else if (rate != kDemoRate)
                result = Fail(where + ": espeak-ng did not speak at 22050 Hz");
            // Also runs after a failure, where pcm may be empty; TrimSilence accepts that.
            TrimSilence(clip.pcm);
        }
        clips.push_back(std::move(clip));
    }
    // Comes before the result check so that success and failure both clean up.
    std::filesystem::remove_all(tmpl);
    if (result != 0) return result;
    if (!WritePack(out, MonoFormat(kDemoRate), clips)) return Fail("cannot write " + out);
    std::printf("%zu clips written to %s\n", clips.size(), out.c_str());
    return 0;
}

// Returns 2 to set wrong usage apart from a failed command's 1; the help option ignores it and
// exits with 0.
int Usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: mkvoicepack build MANIFEST OUT\n"
                 "       mkvoicepack dump PACK\n"
                 "       mkvoicepack demo OUT [CLIPS]   (default clip list: %s)\n",
                 VKR_DEFAULT_CLIP_LIST);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        Usage(stdout);
        return 0;
    }
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "demo")
        return Demo(args[1], args.size() == 3 ? args[2] : VKR_DEFAULT_CLIP_LIST);
    return Usage();
}
