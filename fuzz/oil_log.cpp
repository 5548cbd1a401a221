// oilinfo.bin: the header and newest record, the chart, pages, the range estimate, and a
// distance credited to the open refuelling (a read-change-write of the file).
#include "core/oil_log.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    const int skip = in.U8(), page = in.U8();
    const int rows = in.U8() % (kOilPageRecords + 1);
    const uint32_t metres = in.U16();
    fuzz::RemoveProgramFile("oilinfo.bin.bad");
    fuzz::WriteProgramFile("oilinfo.bin", in.Rest(), in.RestSize());
    GPS_INFO info{};
    info.wYear = 26;
    info.wMonth = 12;
    info.wDay = 15;
    COilLog log(info, fuzz::ProgramDevicePath("oilinfo.bin"));
    OilStatData stats;
    log.LoadHeader(stats);
    log.LoadOilChart(skip, stats);
    OilRecord buffer[kOilPageRecords];
    log.LoadPage(page, rows, buffer);
    log.CalcOilRemainDistance();
    log.AddOilMileage(metres);
    log.CalcOilRemainDistance();
    return 0;
}
