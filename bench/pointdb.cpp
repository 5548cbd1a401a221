// Opening the warning-point database (the CRC pass over the whole file) and the range
// search the matcher makes on every fix, for 10 000, 100 000 and 1 000 000 points spread
// over 20 degrees of latitude and longitude, about a national database's density.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "db_files.h"
#include "warning/point_database.h"

namespace {

constexpr int32_t kCentreLat = 3000000, kCentreLon = 11000000, kSpread = 1000000;

BenchDbFiles g_files("pointdb", [](size_t count) {
    return MakeRandomPoints(count, count, kCentreLat, kCentreLon, kSpread);
});

// What the database's constructor takes. Both benchmarks declare it ahead of the database, so it
// outlives each one built on it.
struct Parts {
    GPS_INFO gpsInfo = {};
    NullPrompts prompts;
    platform::FakeClock clock;
    platform::String version;
};

void BM_PointDbOpen(benchmark::State& state) {
    const std::string& path = g_files.Get(static_cast<size_t>(state.range(0)));
    Parts parts;
    for (auto _ : state) {
        // Built anew on each pass, so the time covers construction, opening and destruction.
        CPointDatabase db(parts.gpsInfo, parts.prompts, parts.clock, parts.version);
        if (!db.OpenHostFile(path)) state.SkipWithError("open failed");
        // Each pass starts with an empty version string, as the first one did.
        parts.version.clear();
    }
    // Counted as 54 bytes plus 16 for each point: 160 054 bytes a pass for 10 000 points.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (54 + 16 * state.range(0)));
}

void BM_PointDbRangeSearch(benchmark::State& state) {
    const std::string& path = g_files.Get(static_cast<size_t>(state.range(0)));
    Parts parts;
    CPointDatabase db(parts.gpsInfo, parts.prompts, parts.clock, parts.version);
    if (!db.OpenHostFile(path)) {
        state.SkipWithError("open failed");
        return;
    }
    // The fixed seed gives the same series of latitudes in each run, which keeps runs comparable.
    std::mt19937 rng(1);
    int64_t records = 0;
    for (auto _ : state) {
        // Falls from 2 000 000 to 3 999 999, the centre less the spread up to just below the
        // centre plus the spread.
        const int32_t lat = kCentreLat - kSpread + static_cast<int32_t>(rng() % (2 * kSpread));
        const int lo = db.FindRecordByLatitude(lat - 700);
        const int hi = db.FindRecordByLatitude(lat + 700);
        int count = 0;
        // The band is 1400 units of latitude, widened by four records at either end.
        auto range = db.ReadRecordRange(lo - 4, hi + 4, count);
        benchmark::DoNotOptimize(range.get());
        records += count;
    }
    // Mean records per search. With 1 000 000 points spread evenly over 2 000 000 units of
    // latitude, a 1400-unit band holds about 700, plus the few added at the ends.
    state.counters["records"] = benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_PointDbOpen)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointDbRangeSearch)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
