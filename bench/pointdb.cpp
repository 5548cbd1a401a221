// Opening the warning-point database (the CRC pass over the whole file) and the range
// search the matcher makes on every fix, for 10 000, 100 000 and 1 000 000 points spread
// over 20 degrees of latitude and longitude, about a national database's density.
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

constexpr int32_t kCentreLat = 3000000, kCentreLon = 11000000, kSpread = 1000000;

class NullPrompts : public IPromptSink {
public:
    void QueuePrompt(uint16_t, uint32_t) override {}
    void QueueText(platform::StringView, uint32_t) override {}
    void QueueRepeatingPrompt(uint16_t, uint32_t, uint32_t) override {}
    void CancelPrompt(uint16_t) override {}
};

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
            std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-bench-pointdb-XXXXXX").string();
            if (!mkdtemp(tmpl.data())) std::abort();
            m_folder = tmpl;
        }
        PointDbOptions options;
        options.mask = 0x5EED0000u + static_cast<uint32_t>(count);
        std::vector<uint8_t> file =
            BuildPointDb(options, MakeRandomPoints(count, count, kCentreLat, kCentreLon, kSpread));
        std::string path = m_folder + "/points" + std::to_string(count) + ".dat";
        if (!platform::fs::WriteFileAtomic(path, file.data(), file.size())) std::abort();
        return m_paths[count] = path;
    }

private:
    std::string m_folder;
    std::map<size_t, std::string> m_paths;
};

Files g_files;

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
        CPointDatabase db(parts.gpsInfo, parts.prompts, parts.clock, parts.version);
        if (!db.OpenHostFile(path)) state.SkipWithError("open failed");
        parts.version.clear();
    }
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
    std::mt19937 rng(1);
    int64_t records = 0;
    for (auto _ : state) {
        const int32_t lat = kCentreLat - kSpread + static_cast<int32_t>(rng() % (2 * kSpread));
        const int lo = db.FindRecordByLatitude(lat - 700);
        const int hi = db.FindRecordByLatitude(lat + 700);
        int count = 0;
        auto range = db.ReadRecordRange(lo - 4, hi + 4, count);
        benchmark::DoNotOptimize(range.get());
        records += count;
    }
    state.counters["records"] = benchmark::Counter(static_cast<double>(records) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_PointDbOpen)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointDbRangeSearch)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
