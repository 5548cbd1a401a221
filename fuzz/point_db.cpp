// The warning-point database: opened and verified, single records and ranges read, the
// latitude search, and the matcher's search around positions the input gives.
#include "fuzz_support.h"
#include "platform/base/clock.h"
#include "warning/point_database.h"

namespace {
// Drops each prompt it is given, so the database can announce points without a voice or a screen
// behind it.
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
    const bool scrambled = in.U8() & 1;
    const int32_t lat = static_cast<int32_t>(in.U32()), lon = static_cast<int32_t>(in.U32());
    // Folded to 0 to 359, which also fits the signed 16-bit type: 725 becomes 5.
    const int16_t heading = static_cast<int16_t>(in.U16() % 360);
    const uint16_t speed = in.U8();
    // Both names go first, or a file left by an earlier run under the other name could be opened
    // instead of this input.
    fuzz::RemoveProgramFile("points.dat");
    fuzz::RemoveProgramFile("points_plain.dat");
    fuzz::WriteProgramFile(scrambled ? "points.dat" : "points_plain.dat", in.Rest(), in.RestSize());

    GPS_INFO info{};
    NoPrompts prompts;
    platform::FakeClock clock{1000};
    platform::String version = u"1.0";
    CPointDatabase db(info, prompts, clock, version);
    // Bytes that do not open as a database end the run here; the calls below work on one that did.
    if (!db.OpenInstalled()) return 0;
    DB_RECORD record;
    // Numbers before the start, at it and far past a small file's end; the results are ignored, as
    // only getting through the calls matters.
    for (int n : {-1, 0, 1, 2, 1000, 1 << 30}) db.ReadRecord(n, record);
    int count = 0;
    db.ReadRecordRange(-5, 40, count);
    db.ReadRecordRange(1 << 30, -1, count);
    db.FindRecordByLatitude(lat);
    for (int step = 0; step < 4; ++step) {
        db.OnGpsFix(lat + step * 20, lon, heading, speed);
        clock.Advance(1000);
    }
    db.GetCurrentRecord(record);
    return 0;
}
