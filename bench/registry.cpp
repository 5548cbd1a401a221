// Registry reads as the program makes them (a DWORD of its key), in a store of a few values
// and in one that also holds a 50 MB value; and a write beside the 50 MB value.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/registry.h"

namespace {

// registry.txt in a temporary folder with `hugeBytes` of one string value; the registry
// points at it while the object lives.
class BenchRegistry {
public:
    explicit BenchRegistry(size_t hugeBytes) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-bench-registry-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        m_folder = tmpl;
        const std::string file = m_folder + "/registry.txt";
        std::ofstream(file) << "[HKEY_CURRENT_USER\\QUINTAR_VKR]\n\"lrc_on\"=dword:00000001\n\"oil_price\"=\"7.81\"\n"
                            << "\"note\"=\"" << std::string(hugeBytes, 'x') << "\"\n";
        // Written a while ago, as a store from an earlier run is.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
        platform::SetRegistryFile(file);
        if (!key.Open(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR")) std::abort();
        // Its change time is now all the same: the registry reads it again until that is a
        // time step of the file system old. Measured is what follows (a small store's few
        // reads in those milliseconds do not count).
        while (hugeBytes > 0 && ReadsTheHugeValue()) {
        }
    }
    ~BenchRegistry() {
        platform::SetRegistryFile({});
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    platform::RegistryKey key;

private:
    // Whether an access took the time of reading the store, with its huge value, again.
    bool ReadsTheHugeValue() {
        const auto start = std::chrono::steady_clock::now();
        if (!key.Open(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR")) std::abort();
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1);
    }

    std::string m_folder;
};

void BM_RegistryQueryDword(benchmark::State& state) {
    BenchRegistry registry(static_cast<size_t>(state.range(0)) << 20);
    uint32_t value = 0;
    for (auto _ : state) {
        if (!registry.key.QueryDword(u"lrc_on", value)) state.SkipWithError("lrc_on is missing");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RegistryQueryDword)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_RegistrySetDword(benchmark::State& state) {
    BenchRegistry registry(static_cast<size_t>(state.range(0)) << 20);
    uint32_t n = 0;
    for (auto _ : state)
        if (!registry.key.SetDword(u"lrc_on", ++n % 2)) state.SkipWithError("the store cannot be written");
}
BENCHMARK(BM_RegistrySetDword)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
