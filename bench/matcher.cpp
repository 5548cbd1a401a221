// One fix through the warning-point matcher, driving north along a road at 60 km/h through
// databases of 1 000, 100 000 and 1 000 000 points. The points keep the same density (one
// per 10 units of latitude, spread over a degree of longitude, one in thirty on the road
// itself), so a larger database covers a longer stretch of latitude; the cost of a fix must
// then grow with the logarithm of the count (the latitude search), not with the count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "platform/fs.h"
#include "warning/point_database.h"
#include "warning/point_db_writer.h"

namespace {

constexpr int32_t kRoadLon = 11000000;
constexpr int32_t kFirstLat = -5000000;
constexpr int32_t kUnitsPerPoint = 10;
constexpr int32_t kStepUnits = 15;  // one second at 60 km/h

class NullPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t, uint32_t) override {}
    void QueueText(platform::StringView, uint32_t) override {}
    void QueueRepeatingPrompt(uint16_t, uint32_t, uint32_t) override {}
    void CancelPrompt(uint16_t) override {}
};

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

// The database files, written once per size into a temporary folder removed at exit.
class Files {
public:
    ~Files() {
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }

    const std::string& Get(size_t count) {
        auto found = m_paths.find(count);
        if (found != m_paths.end()) return found->second;
        if (m_folder.empty()) {
            std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-bench-matcher-XXXXXX").string();
            if (!mkdtemp(tmpl.data())) std::abort();
            m_folder = tmpl;
        }
        PointDbOptions options;
        options.mask = 0x0A7C4000u + static_cast<uint32_t>(count);
        const std::vector<uint8_t> file = BuildPointDb(options, RoadPoints(count));
        std::string path = m_folder + "/points" + std::to_string(count) + ".dat";
        if (!platform::fs::WriteFileAtomic(path, file.data(), file.size())) std::abort();
        return m_paths[count] = path;
    }

private:
    std::string m_folder;
    std::map<size_t, std::string> m_paths;
};

Files g_files;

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
