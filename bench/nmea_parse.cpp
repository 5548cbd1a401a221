// Parser throughput over the recorded receiver logs, concatenated and fed in 100-byte
// blocks as the GPS port delivers them: bytes per second, and the time per dispatched
// sentence ("per_sentence", seconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gps/nmea_parser.h"

namespace {

// The logs go into one byte stream, ordered by path. The error_code overload of directory_iterator
// keeps a missing folder from throwing, so the result is then empty and the caller skips the
// benchmark.
std::string ConcatenatedLogs() {
    std::vector<std::filesystem::path> logs;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(VKR_NMEA_DIR, error))
        if (e.path().extension() == ".log") logs.push_back(e.path());
    // Directory iteration has no specified order; sorting makes each run parse the same bytes in
    // the same sequence.
    std::sort(logs.begin(), logs.end());
    std::string all;
    for (const auto& log : logs) {
        std::ifstream in(log, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

void BM_NmeaParse(benchmark::State& state) {
    // Static, because the library may call this function several times while settling the
    // iteration count; the logs are read once.
    static const std::string bytes = ConcatenatedLogs();
    if (bytes.empty()) {
        state.SkipWithError("no receiver logs in " VKR_NMEA_DIR);
        return;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t block = static_cast<size_t>(state.range(0));
    int sentences = 0;
    for (auto _ : state) {
        // A fresh parser for each pass, so m_nSentenceCount covers one pass over the logs and not
        // the sum of them.
        CNmeaParser parser;
        for (size_t at = 0; at < bytes.size(); at += block)
            parser.InputData(data + at, static_cast<int>(std::min(block, bytes.size() - at)));
        sentences = parser.m_nSentenceCount;
        benchmark::DoNotOptimize(parser.m_nRmcCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["sentences"] = sentences;
    // The rate flag multiplies by the iterations and divides by the time, and kInvert turns that
    // round: 1000 sentences over 10 passes in 2 s give 0.0002 s each.
    state.counters["per_sentence"] = benchmark::Counter(static_cast<double>(sentences),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_NmeaParse)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
