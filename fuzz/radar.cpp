// RFConfig.DAT (the radar module's port) read from the program folder, and the module's
// bytes through the frame parser with the alert timer running.
#include "fuzz_support.h"
#include "platform/base/clock.h"
#include "warning/radar_module.h"

namespace {
class NoPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t, uint32_t) override {}
    void QueueText(platform::StringView, uint32_t) override {}
    void QueueRepeatingPrompt(uint16_t, uint32_t, uint32_t) override {}
    void CancelPrompt(uint16_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    const size_t config = in.U8() % 128;
    const size_t take = config < in.RestSize() ? config : in.RestSize();
    fuzz::WriteProgramFile("RFConfig.DAT", in.Rest(), take);
    ReadRadarPortConfig();
    const uint8_t* bytes = in.Rest() + take;
    const size_t count = in.RestSize() - take;

    GPS_INFO info{};
    NoPrompts prompts;
    platform::FakeClock clock{1000};
    CRadarModule radar(info, prompts, clock);
    // In pieces of up to 15 bytes, as the module's line delivers them.
    for (size_t at = 0; at < count; at += 15) {
        const size_t n = count - at < 15 ? count - at : 15;
        std::vector<uint8_t> piece(bytes + at, bytes + at + n);
        radar.ParseFrames(piece.data(), static_cast<uint32_t>(n));
        clock.Advance(300);
        radar.RadarAlertTick(clock.Tick());
    }
    return 0;
}
