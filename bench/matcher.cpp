// One fix through the warning-point matcher, driving north along a road at 60 km/h through
// databases of 1 000, 100 000 and 1 000 000 points. The points keep the same density (one
// per 10 units of latitude, spread over a degree of longitude, one in thirty on the road
// itself), so a larger database covers a longer stretch of latitude; the cost of a fix must
// then grow with the logarithm of the count (the latitude search), not with the count.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "db_files.h"
#include "warning/point_database.h"

namespace {

constexpr int32_t kRoadLon = 11000000;
constexpr int32_t kFirstLat = -5000000;
constexpr int32_t kUnitsPerPoint = 10;
constexpr int32_t kStepUnits = 15;  // one second at 60 km/h

const char16_t* AnyRowText(uint16_t) { return u"有测速照相限速60公里"; }

// The points along the road: the family mix of the database writer, placed at a constant
// density; the points on the road face north with their reference point 60 units beyond.
std::vector<DB_RECORD> RoadPoints(size_t count) {
    std::vector<DB_RECORD> points = MakeRandomPoints(count, count, 0, kRoadLon, 50000);
    std::mt19937 rng(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        DB_RECORD& p = points[i];
        p.nLatitude = kFirstLat + static_cast<int32_t>(i) * kUnitsPerPoint + static_cast<int32_t>(rng() % kUnitsPerPoint);
        if (rng() % 30 == 0) {
            p.nLongitude = kRoadLon;
            p.byHeading = 0;
            p.nLatOffset = -60;
            p.nLonOffset = 0;
        }
    }
    return points;
}

BenchDbFiles g_files("matcher", RoadPoints);

void BM_MatcherFix(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const std::string& path = g_files.Get(count);
    GPS_INFO gpsInfo = {};
    gpsInfo.settings = kDefaultGpsSettings;
    NullPrompts prompts;
    platform::FakeClock clock;
    platform::String version;
    CPointDatabase db(gpsInfo, prompts, clock, version, AnyRowText);
    if (!db.OpenHostFile(path)) {
        state.SkipWithError("open failed");
        return;
    }
    // Drive the covered stretch, keeping clear of its ends, and start over at its far end.
    const int32_t first = kFirstLat + 2000;
    const int32_t span = static_cast<int32_t>(count) * kUnitsPerPoint - 4000;
    int32_t lat = first;
    int64_t warnings = 0;
    for (auto _ : state) {
        db.OnGpsFix(lat, kRoadLon, 0, 60);
        warnings += gpsInfo.wWarnActive;
        lat += kStepUnits;
        if (lat >= first + span) lat = first;
    }
    state.counters["warning_share"] =
        benchmark::Counter(static_cast<double>(warnings) / static_cast<double>(state.iterations()));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_MatcherFix)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
