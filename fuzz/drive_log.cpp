// driveinfo.bin loaded into the trip table, the current trip opened and the table saved;
// the table read back from the saved file is the one saved.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/drive_log.h"
#include "fuzz_support.h"
#include "platform/base/clock.h"

namespace {
class NoFuel : public IFuelMileageSink {
public:
    void AddOilMileage(uint32_t) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    GPS_INFO info{};
    info.wYear = static_cast<uint16_t>(in.U8() % 40);
    info.wMonth = static_cast<uint16_t>(1 + in.U8() % 12);
    info.wDay = static_cast<uint16_t>(1 + in.U8() % 28);
    fuzz::WriteProgramFile("driveinfo.bin", in.Rest(), in.RestSize());
    platform::FakeClock clock{5000};
    DRIVE_DAY* days = nullptr;
    uint16_t count = 0;
    platform::RecursiveMutex lock;
    NoFuel fuel;
    CDriveLog log(info, days, count, lock, clock, fuel, fuzz::ProgramDevicePath("driveinfo.bin"));
    log.LoadDriveInfo(true);
    log.SaveDriveInfo();
    // What the save wrote: the table, less its oldest day once it holds as many as the file keeps.
    std::vector<DRIVE_DAY> saved = log.CopyDays();
    if (saved.size() >= kMaxDriveDays) saved.erase(saved.begin());
    log.LoadDriveInfo(false);
    const std::vector<DRIVE_DAY> reloaded = log.CopyDays();
    if (reloaded.size() != saved.size() ||
        (!saved.empty() && std::memcmp(reloaded.data(), saved.data(), saved.size() * sizeof(DRIVE_DAY)) != 0))
        std::abort();  // the file does not give back the table saved
    log.FreeTable();
    return 0;
}
