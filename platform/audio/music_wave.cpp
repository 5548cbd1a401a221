// The WAV reader of the music module: walks the RIFF chunks of the file (padded to even
// sizes) to "fmt " and "data", then reads the samples straight from the file.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/audio/music.h"
#include "platform/audio/music_internal.h"

namespace platform::music {

// The size test comes first, so a shorter buffer is never read. Bytes 4 to 7, the RIFF length, are
// not looked at.
bool IsWaveHeader(const uint8_t* bytes, size_t size) {
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

namespace {

// ReadFormat picks one value when the file is opened, and Convert switches on it for each sample.
enum class Sample { U8, S16, S24, S32, F32, F64 };

// Open must succeed before Read or Seek is used, since it sets the format, the data offset and the
// frame count they work from. Read goes on from the current file position, so m_at and that
// position have to move together.
class WaveDecoder final : public Decoder {
public:
    ~WaveDecoder() override {
        if (m_file) std::fclose(m_file);
    }

    // A failed return may leave m_file open; the destructor closes it.
    int Open(const std::string& path) {
        m_file = std::fopen(path.c_str(), "rb");
        if (!m_file) return kMusicErrorFile;
        struct stat st {};
        if (fstat(fileno(m_file), &st) != 0) return kMusicErrorFile;
        const uint64_t size = static_cast<uint64_t>(st.st_size);

        uint8_t head[12];
        if (std::fread(head, 1, 12, m_file) != 12 || !IsWaveHeader(head, 12)) return kMusicErrorFormat;
        bool haveFormat = false;
        uint64_t at = 12;
        // The positions are 64 bits wide, so a chunk length near 4 GiB cannot wrap them: it
        // carries the position past the end of the file and ends the loop.
        while (size >= at + 8) {
            uint8_t chunk[8];
            // Each header is sought by its own offset, because reading a "fmt " body leaves the
            // file position somewhere inside that chunk.
            if (fseeko(m_file, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(chunk, 1, 8, m_file) != 8)
                return kMusicErrorFormat;
            const uint64_t length = LoadLe32(chunk + 4);
            const uint64_t body = at + 8;
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                uint8_t fmt[40] = {};
                // At most 40 bytes are kept, enough to reach the extensible sub-format; a longer
                // chunk is cut and a shorter one leaves zeros behind it.
                const size_t want = static_cast<size_t>(std::min<uint64_t>(length, sizeof fmt));
                if (length < 16 || std::fread(fmt, 1, want, m_file) != want) return kMusicErrorFormat;
                const int code = ReadFormat(fmt, want);
                if (code != kMusicOk) return code;
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // The frame count is divided by m_block, which only means something for this file
                // once ReadFormat has run.
                if (!haveFormat) return kMusicErrorFormat;
                // Streamed files give 0xFFFFFFFF or 0: the data runs to the end of the file.
                uint64_t bytes = size - body;
                if (length != 0 && length < bytes) bytes = length;
                m_dataOffset = body;
                // The division drops a partial last frame: 10 bytes of 4-byte frames count as 2.
                m_frames = bytes / m_block;
                return Seek(0) ? kMusicOk : kMusicErrorFile;
            }
            // An odd body is followed by one pad byte: a length of 5 at offset 36 puts the next
            // header at 36 + 8 + 5 + 1 = 50.
            at = body + length + (length & 1);
        }
        return kMusicErrorFormat;
    }

    uint32_t Rate() const override { return m_rate; }
    int Channels() const override { return m_channels; }
    uint64_t LengthFrames() const override { return m_frames; }

    // Fills out with interleaved floats, so it needs room for frames times the channel count.
    // Returns whole frames, and 0 at the end.
    size_t Read(float* out, size_t frames) override {
        if (m_at >= m_frames) return 0;
        frames = static_cast<size_t>(std::min<uint64_t>(frames, m_frames - m_at));
        m_raw.resize(frames * m_block);
        // With m_block as the element size, fread counts complete frames, and a cut one is not
        // converted.
        const size_t got = std::fread(m_raw.data(), m_block, frames, m_file);
        const size_t samples = got * static_cast<size_t>(m_channels);
        const size_t width = m_block / static_cast<size_t>(m_channels);
        for (size_t i = 0; i < samples; ++i) out[i] = Convert(m_raw.data() + i * width);
        m_at += got;
        if (got < frames) m_at = m_frames;  // the file shrank: end here
        return got;
    }

    // A frame past the end is clamped to it, so the next Read returns 0. With data at 44 and
    // 4-byte frames, frame 100 lies at byte 444. When the seek fails, m_at keeps its old value.
    bool Seek(uint64_t frame) override {
        if (frame > m_frames) frame = m_frames;
        if (fseeko(m_file, static_cast<off_t>(m_dataOffset + frame * m_block), SEEK_SET) != 0) return false;
        m_at = frame;
        return true;
    }

private:
    // The members are set only after all checks pass. Open passes at least 16 bytes, which covers
    // the fields up to the bit depth.
    int ReadFormat(const uint8_t* fmt, size_t length) {
        uint16_t tag = LoadLe16(fmt);
        const uint16_t channels = LoadLe16(fmt + 2);
        const uint32_t rate = LoadLe32(fmt + 4);
        const uint16_t bits = LoadLe16(fmt + 14);
        if (tag == 0xFFFE) {  // extensible: the sub-format GUID starts with the tag
            if (length < 40) return kMusicErrorFormat;
            tag = LoadLe16(fmt + 24);
        }
        if (channels < 1 || channels > 2 || rate < 1000 || rate > 384000) return kMusicErrorFormat;
        if (tag == 1 && bits == 8) m_sample = Sample::U8;
        else if (tag == 1 && bits == 16) m_sample = Sample::S16;
        else if (tag == 1 && bits == 24) m_sample = Sample::S24;
        else if (tag == 1 && bits == 32) m_sample = Sample::S32;
        else if (tag == 3 && bits == 32) m_sample = Sample::F32;
        else if (tag == 3 && bits == 64) m_sample = Sample::F64;
        else return kMusicErrorFormat;
        m_channels = channels;
        m_rate = rate;
        // Computed from channels and depth, not taken from the header: 2 channels of 24 bits give
        // 6 bytes. The checks above keep it from being zero, as Open and Read divide by it.
        m_block = static_cast<size_t>(channels) * (bits / 8u);
        return kMusicOk;
    }

    float Convert(const uint8_t* p) const {
        switch (m_sample) {
            case Sample::U8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
            case Sample::S16: return static_cast<float>(static_cast<int16_t>(LoadLe16(p))) / 32768.0f;
            case Sample::S24: {
                // The three bytes go into the top of the word so that the sign bit lands in bit
                // 31. The bytes 00 00 80 become -2147483648 and give -1.0.
                const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                                       (static_cast<uint32_t>(p[2]) << 24));
                return static_cast<float>(v) / 2147483648.0f;
            }
            case Sample::S32: return static_cast<float>(static_cast<int32_t>(LoadLe32(p))) / 2147483648.0f;
            case Sample::F32: {
                const uint32_t bits = LoadLe32(p);
                float v;
                std::memcpy(&v, &bits, sizeof v);
                // Only NaN differs from itself; it becomes silence, as clamp would let it through.
                return v == v ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
            }
            case Sample::F64: {
                const uint64_t bits = LoadLe32(p) | (static_cast<uint64_t>(LoadLe32(p + 4)) << 32);
                double v;
                std::memcpy(&v, &bits, sizeof v);
                return v == v ? static_cast<float>(std::clamp(v, -1.0, 1.0)) : 0.0f;
            }
        }
        return 0.0f;
    }

    FILE* m_file = nullptr;
    Sample m_sample = Sample::S16;
    int m_channels = 1;
    uint32_t m_rate = 0;
    size_t m_block = 2;
    uint64_t m_dataOffset = 0;
    uint64_t m_frames = 0;
    uint64_t m_at = 0;
    std::vector<uint8_t> m_raw;
};

}  // namespace

// On failure the decoder is destroyed here, which closes its file, and error holds the reason; on
// success error is kMusicOk.
std::unique_ptr<Decoder> OpenWaveDecoder(const std::string& hostPath, int& error) {
    auto decoder = std::make_unique<WaveDecoder>();
    error = decoder->Open(hostPath);
    if (error != kMusicOk) return nullptr;
    return decoder;
}

}  // namespace platform::music
