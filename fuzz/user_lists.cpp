// The driver's point lists (own, changed, suppressed): each loaded from the USER folder,
// then searched by the tracker around a position the input gives.
#include "fuzz_support.h"
#include "platform/base/clock.h"
#include "warning/point_database.h"
#include "warning/point_tracker.h"

namespace {
class NoPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t, uint32_t) override {}
    void QueueText(platform::StringView, uint32_t) override {}
    void QueueRepeatingPrompt(uint16_t, uint32_t, uint32_t) override {}
    void CancelPrompt(uint16_t) override {}
};
const char* const kLists[] = {"own_points.dat", "changed_points.dat", "suppressed_points.dat"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    const char* list = kLists[in.U8() % 3];
    const int32_t lat = static_cast<int32_t>(in.U32()), lon = static_cast<int32_t>(in.U32());
    const int heading = in.U16() % 360;
    for (const char* name : kLists) fuzz::RemoveProgramFile(std::string("USER/") + name);
    fuzz::WriteProgramFile(std::string("USER/") + list, in.Rest(), in.RestSize());

    GPS_INFO info{};
    NoPrompts prompts;
    platform::FakeClock clock{1000};
    platform::String version;
    CPointDatabase db(info, prompts, clock, version);
    CPointTracker& tracker = db.GetTracker();
    std::vector<USER_POINT> points;
    tracker.LoadList(points, platform::Utf8ToUtf16(list));
    tracker.LoadLists();
    for (int step = 0; step < 3; ++step) {
        // Any latitude the input gives, moved a little each fix (wrapping, as the bits fall).
        tracker.OnGpsFix(static_cast<int32_t>(static_cast<uint32_t>(lat) + 10u * static_cast<uint32_t>(step)), lon,
                         heading);
        clock.Advance(1000);
    }
    std::vector<DB_RECORD> records(3, DB_RECORD{0, 0, 1, 0, lat, lon, 0, 0});
    tracker.FilterCandidates(records);
    return 0;
}
