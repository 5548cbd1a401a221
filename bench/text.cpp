// GBK text conversions one line at a time, as the readers of skin keys, config.ini, lyrics
// and the exit log make them.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/text.h"

namespace {

const platform::String kLine = u"[01:23.45]前方两百米有固定测速照相，限速六十公里";

void BM_GbkLineToUtf16(benchmark::State& state) {
    const std::string gbk = platform::Utf16ToGbk(kLine);
    for (auto _ : state) benchmark::DoNotOptimize(platform::GbkToUtf16(gbk));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}
BENCHMARK(BM_GbkLineToUtf16);

void BM_Utf16LineToGbk(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::Utf16ToGbk(kLine));
}
BENCHMARK(BM_Utf16LineToGbk);

}  // namespace

BENCHMARK_MAIN();
