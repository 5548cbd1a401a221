// The demo songs: synthesised here (two encoded to MP3 by lame, one left as WAV) with their
// LRC lyrics, in GBK and in UTF-16LE.
#include "tools/mkmusic/demo_music.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/base/text.h"

namespace {

// The MP3s are encoded from 22050 Hz; the WAV, kept as it is, is written at 11025 Hz to
// stay small.
constexpr int kMp3Rate = 22050;
// The rate is a trade of size for treble: at 16 bits mono this takes 22050 bytes a second, half of
// what kMp3Rate would need.
constexpr int kWavRate = 11025;
constexpr double kPi = 3.14159265358979323846;

// A note: semitones from middle C (0 = C4; kRest for silence) and its length in beats.
constexpr int kRest = 1000;
// Render turns each note into beats * beatSeconds seconds of sound, so the same list plays faster
// or slower with the song's beatSeconds alone.
struct Note {
    int pitch;
    double beats;
};

// The time counts from the start of the audio, the opening rest included. Nothing ties it to the
// notes, so a change of tempo or notes means new times here as well.
struct LyricLine {
    double at;  // seconds
    const char16_t* text;
};

enum class LrcEncoding { Gbk, Utf16 };

// One song as plain data: Render reads the notes and the tempo, Lyrics the title, lines, encoding
// and offset. The file name is shared by the music file and its .lrc, which differ in extension
// only.
struct Song {
    const char* file;  // without extension
    bool mp3;
    const char16_t* title;
    double beatSeconds;
    std::vector<Note> notes;
    std::vector<LyricLine> lines;
    LrcEncoding encoding;
    int offsetMs;  // written as an [offset:] tag when not 0
};

// Two children's melodies and an arpeggio, with words written for this demo.
std::vector<Song> Songs() {
    const int C = 0, D = 2, E = 4, F = 5, G = 7, A = 9;
    std::vector<Note> twinkle;
    const int phrases[6][7] = {{C, C, G, G, A, A, G}, {F, F, E, E, D, D, C}, {G, G, F, F, E, E, D},
                               {G, G, F, F, E, E, D}, {C, C, G, G, A, A, G}, {F, F, E, E, D, D, C}};
    // One silent beat opens each song, so the first lyric line falls at beatSeconds and not at 0.
    // Here a phrase lasts 6 * 1 + 2 = 8 beats, 4 s at 0.5 s a beat, which gives the line times
    // 0.5, 4.5, 8.5 and so on.
    twinkle.push_back({kRest, 1});
    for (const auto& phrase : phrases)
        for (int i = 0; i < 7; ++i) twinkle.push_back({phrase[i], i == 6 ? 2.0 : 1.0});
    std::vector<Note> joy;
    const int joyNotes[] = {E, E, F, G, G, F, E, D, C, C, D, E, E, D, D, E, E, F, G, G, F, E, D, C, C, D, E, D, C, C};
    // Runs parallel to joyNotes and must keep the same length, 30 entries, because the loop below
    // takes its bound from joyNotes. Each half adds up to 16 beats, 7.2 s at 0.45 s a beat, with a
    // lyric line every 8 beats.
    const double joyBeats[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5, 0.5, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5, 0.5, 2};
    joy.push_back({kRest, 1});
    for (size_t i = 0; i < sizeof joyNotes / sizeof joyNotes[0]; ++i) joy.push_back({joyNotes[i], joyBeats[i]});
    std::vector<Note> bells;
    bells.push_back({kRest, 1});
    // Odd rounds are raised by 5 semitones. A round is 6 beats, 2.4 s at 0.4 s a beat, matching
    // the lines at 0.4, 2.8, 5.2 and 7.6.
    for (int round = 0; round < 4; ++round)
        for (int p : {C, E, G, 12, G, E}) bells.push_back({p + (round % 2 ? 5 : 0), 1});

    return {
        {"01 小星星", true, u"小星星", 0.5,
         twinkle,
         {{0.5, u"小小星星挂天上"}, {4.5, u"一闪一闪照路旁"}, {8.5, u"开车回家不用慌"},
          {12.5, u"前方路口慢慢行"}, {16.5, u"小小星星挂天上"}, {20.5, u"陪我一路到远方"}},
         LrcEncoding::Gbk, 0},
        {"02 欢乐歌", true, u"欢乐歌", 0.45,
         joy,
         {{0.45, u"阳光洒在公路上"}, {4.05, u"车窗外面好风光"}, {7.65, u"Sing along with the road"},
          {11.25, u"一路平安到家乡"}},
         LrcEncoding::Utf16, 0},
        {"03 铃声", false, u"铃声", 0.4,
         bells,
         {{0.4, u"叮咚叮咚"}, {2.8, u"铃声响起"}, {5.2, u"叮咚叮咚"}, {7.6, u"一路顺风"}},
         LrcEncoding::Gbk, 0},
    };
}

// Yields mono 16-bit samples, the notes joined end to end. The rate must be the one later given to
// Wave, or pitch and length come out wrong.
std::vector<int16_t> Render(const Song& song, int rate) {
    std::vector<int16_t> pcm;
    for (const Note& n : song.notes) {
        // The fraction is dropped, so a note can be short by less than one sample: 0.45 s at 22050
        // Hz is 9922.5 and becomes 9922.
        const size_t count = static_cast<size_t>(n.beats * song.beatSeconds * rate);
        // Equal temperament: 12 semitones double the frequency. Pitch 9 gives 261.63 * 2^0.75,
        // about 440 Hz. For a rest the value is computed but not used.
        const double hz = 261.63 * std::pow(2.0, n.pitch / 12.0);
        for (size_t i = 0; i < count; ++i) {
            double v = 0;
            if (n.pitch != kRest) {
                const double t = static_cast<double>(i) / rate;
                // The level climbs over the first 10 ms and then falls linearly towards zero at
                // the note's end; without these ramps the joins between notes would click.
                const double attack = std::min(1.0, t / 0.01);
                const double decay = 1.0 - static_cast<double>(i) / static_cast<double>(count);
                v = attack * decay * (0.8 * std::sin(2 * kPi * hz * t) + 0.2 * std::sin(4 * kPi * hz * t));
            }
            // The two sine weights add up to 1, so v stays within -1 to 1 and the sample within
            // about 19660 either way, clear of 16-bit overflow.
            pcm.push_back(static_cast<int16_t>(v * 0.6 * 32767));
        }
    }
    return pcm;
}

// Low byte first whatever the host's byte order, as both the WAV header and UTF-16LE text need it.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::string Wave(const std::vector<int16_t>& pcm, int rate) {
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: the header is 44 bytes, hence 36
    // plus the samples.
    Put32(out, 36 + data);
    out += "WAVEfmt ";
    Put32(out, 16);
    // Format 1 is uncompressed PCM, followed by one channel. The later 2s are the bytes per sample
    // frame, so the byte rate is rate * 2; these fields must change together with the sample
    // format.
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, data);
    for (int16_t s : pcm) Put16(out, static_cast<uint16_t>(s));
    return out;
}

std::string TimeTag(double seconds) {
    // Rounding to whole hundredths first keeps binary fractions from losing one: 4.05 becomes 405
    // and prints as [00:04.05].
    const int cs = static_cast<int>(std::lround(seconds * 100)) % 360000;  // under 60 minutes
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d.%02d]", cs / 6000, cs / 100 % 60, cs % 100);
    return buf;
}

std::string Lyrics(const Song& song) {
    platform::String text = u"[ti:" + platform::String(song.title) + u"]\n[ar:VKR]\n";
    if (song.offsetMs != 0) text += platform::Utf8ToUtf16("[offset:" + std::to_string(song.offsetMs) + "]\n");
    for (const LyricLine& line : song.lines) text += platform::Utf8ToUtf16(TimeTag(line.at)) + line.text + u"\n";
    // The text is built once in UTF-16 and converted only here, so both encodings carry the same
    // tags and lines.
    if (song.encoding == LrcEncoding::Gbk) return platform::Utf16ToGbk(text);
    // The byte order mark comes first, so that a reader can tell this file from a GBK one.
    std::string out = "\xFF\xFE";
    for (char16_t c : text) Put16(out, c);
    return out;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs before ok is looked at, so the file is closed even after a short write, and an
    // error in the final flush counts as failure.
    return std::fclose(f) == 0 && ok;
}

// Creates each prefix in turn: "a/b" makes "a", then "a/b". Starting at 1 keeps a leading slash
// from yielding an empty name.
bool MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Searches PATH for lame and waits for it. True only for a normal exit with status 0; death by a
// signal counts as failure.
bool Lame(const std::string& wav, const std::string& mp3) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execlp("lame", "lame", "--quiet", "-b", "64", "--cbr", wav.c_str(), mp3.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves the stdio buffers copied from the parent
        // unflushed, which exit would write a second time.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// After a failure midway the songs already finished stay on disk, and `files` lists just those.
bool WriteDemoMusic(const std::string& dir, std::vector<std::string>* files, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (dir.empty() || !MakeFolders(dir)) return fail("cannot create " + dir + ": " + std::strerror(errno));
    if (files) files->clear();
    for (const Song& song : Songs()) {
        const std::string base = dir + "/" + song.file;
        const std::string wav = base + ".wav";
        const int rate = song.mp3 ? kMp3Rate : kWavRate;
        if (!WriteAll(wav, Wave(Render(song, rate), rate)) || !WriteAll(base + ".lrc", Lyrics(song)))
            return fail("cannot write " + base);
        if (song.mp3) {
            // For an MP3 the WAV is only lame's input, so it is deleted whether or not the
            // encoding worked.
            const bool encoded = Lame(wav, base + ".mp3");
            ::unlink(wav.c_str());
            if (!encoded) return fail("lame could not encode " + wav + " (scripts/install-deps installs lame)");
        }
        if (files) files->push_back(std::string(song.file) + (song.mp3 ? ".mp3" : ".wav"));
    }
    return true;
}
