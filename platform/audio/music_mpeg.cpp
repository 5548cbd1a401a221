// MPEG audio (MP3 above all) through libmpg123: 16-bit stereo output at the file's own
// rate, gapless (encoder delay and padding cut as the LAME/Xing tag gives them), and an
// exact length from a scan of the whole file at open.
#include <mpg123.h>

#include <cstring>
#include <vector>

#include "platform/audio/music.h"
#include "platform/audio/music_internal.h"

namespace platform::music {

namespace {

// Open has to succeed before the stream reads or seeks. The end flag, once set by Read, makes
// later reads return 0 until a successful Seek clears it.
class MpegDecoder final : public Decoder {
public:
    ~MpegDecoder() override {
        // The handle is null when mpg123_new failed; after a later failure in Open it still has to
        // be released here.
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }

    int Open(const std::string& path) {
        int err = MPG123_OK;
        m_handle = mpg123_new(nullptr, &err);
        if (!m_handle) return kMusicErrorFormat;
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO, 0.0);
        // Clears the accepted formats so that the loop below allows just 16-bit stereo, at each
        // rate the library supports. Read depends on this, since it counts 4 bytes per frame.
        mpg123_format_none(m_handle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) mpg123_format(m_handle, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_open(m_handle, path.c_str()) != MPG123_OK) return kMusicErrorFile;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels != 2 ||
            encoding != MPG123_ENC_SIGNED_16)
            return kMusicErrorFormat;
        // Without the scan the length could be an estimate, and the stream's length and seek limit
        // come from it.
        if (mpg123_scan(m_handle) != MPG123_OK) return kMusicErrorFormat;
        const off_t length = mpg123_length(m_handle);
        if (length <= 0) return kMusicErrorNoAudio;
        m_rate = static_cast<uint32_t>(rate);
        m_frames = static_cast<uint64_t>(length);
        // Leaves the decoder at the first frame, ready for Read.
        return Seek(0) ? kMusicOk : kMusicErrorFormat;
    }

    uint32_t Rate() const override { return m_rate; }
    int Channels() const override { return 2; }
    uint64_t LengthFrames() const override { return m_frames; }

    size_t Read(float* out, size_t frames) override {
        m_pcm.resize(frames * 2);
        size_t filled = 0;
        // One library call may give less than was asked. For 1152 frames, a first call that
        // returns 2000 bytes fills 500, and the next asks for the remaining 652 frames, or 2608
        // bytes.
        while (filled < frames && !m_ended) {
            size_t done = 0;
            const int rc = mpg123_read(m_handle, reinterpret_cast<unsigned char*>(m_pcm.data() + filled * 2),
                                       (frames - filled) * 4, &done);
            // Counted before the result code is looked at, so samples delivered together with an
            // end or a format change are kept.
            filled += done / 4;
            // Reported also when the format is first announced, so an unchanged rate continues the
            // loop, even with no bytes delivered.
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK ||
                    static_cast<uint32_t>(rate) != m_rate)
                    m_ended = true;  // a stream that changes its rate ends there
            } else if (rc != MPG123_OK) {
                m_ended = true;  // the end, or damage that cannot be passed
            } else if (done == 0) {
                m_ended = true;
            }
        }
        // Maps -32768 to -1.0 and 32767 to just under 1.0.
        for (size_t i = 0; i < filled * 2; ++i) out[i] = static_cast<float>(m_pcm[i]) / 32768.0f;
        return filled;
    }

    bool Seek(uint64_t frame) override {
        // A failed seek leaves the end flag as it was.
        if (mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
        m_ended = false;
        return true;
    }

private:
    mpg123_handle* m_handle = nullptr;
    uint32_t m_rate = 0;
    uint64_t m_frames = 0;
    bool m_ended = false;
    std::vector<int16_t> m_pcm;
};

}  // namespace

std::unique_ptr<Decoder> OpenMpegDecoder(const std::string& hostPath, int& error) {
    auto decoder = std::make_unique<MpegDecoder>();
    error = decoder->Open(hostPath);
    // Returning here destroys the decoder, which closes whatever Open had acquired.
    if (error != kMusicOk) return nullptr;
    return decoder;
}

}  // namespace platform::music
