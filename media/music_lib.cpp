/*
 * Adapts the platform's music module to the interfaces the player uses. The library object opens a
 * module or stream and wraps it in an adapter that owns it and forwards the calls, turning
 * booleans into 0 or 1. Destroying the adapter releases the platform stream.
 */
#include "media/music_lib.h"

#include "platform/audio/music.h"

namespace {

class PlatformStream final : public IMusicStream {
public:
    explicit PlatformStream(std::unique_ptr<platform::music::Stream> stream) : m_stream(std::move(stream)) {}

    int Play() override { return m_stream->Play(); }
    void SetPaused(bool paused) override { m_stream->SetPaused(paused); }
    int IsPaused() override { return m_stream->IsPaused() ? 1 : 0; }
    int IsPlaying() override { return m_stream->IsPlaying() ? 1 : 0; }
    uint32_t GetTime() override { return m_stream->TimeMs(); }
    uint32_t GetLengthMs() override { return m_stream->LengthMs(); }
    int32_t GetPosition() override { return static_cast<int32_t>(m_stream->Position()); }
    int SetPosition(int32_t position) override {
        // A negative position is refused before the cast, which would turn it into a huge unsigned
        // one.
        return position >= 0 && m_stream->SetPosition(static_cast<uint32_t>(position)) ? 1 : 0;
    }
    void SetVolume(uint8_t volume) override { m_stream->SetVolume(volume); }
    uint8_t GetVolume() override { return m_stream->GetVolume(); }

private:
    std::unique_ptr<platform::music::Stream> m_stream;
};

class PlatformLib final : public IMusicLib {
public:
    bool Init() override { return platform::music::Init(); }
    void Close() override { platform::music::Close(); }
    std::unique_ptr<IMusicStream> LoadModule(const std::string& hostPath) override {
        return Wrap(platform::music::LoadModule(hostPath));
    }
    std::unique_ptr<IMusicStream> OpenStream(const std::string& hostPath) override {
        return Wrap(platform::music::Stream::Open(hostPath));
    }

private:
    static std::unique_ptr<IMusicStream> Wrap(std::unique_ptr<platform::music::Stream> stream) {
        // A failed open stays null for the caller to test; the adapter's methods use their stream
        // unchecked, so none may be built around null.
        if (!stream) return nullptr;
        return std::make_unique<PlatformStream>(std::move(stream));
    }
};

}  // namespace

IMusicLib& PlatformMusicLib() {
    // One instance, built on first use, serves all callers.
    static PlatformLib lib;
    return lib;
}
