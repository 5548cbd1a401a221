// Skin item lookups as the screens make them: a value text, a typed point, and a name the
// package lacks, in a package of 3000 items.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/fs.h"
#include "platform/base/text.h"
#include "skin/skin_items.h"
#include "skin/skin_store.h"
#include "tools/mkskin/skin_package_writer.h"

namespace {

// A program folder holding the package, removed at exit.
class BenchSkin {
public:
    BenchSkin() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-bench-skin-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        m_root = tmpl;
        std::filesystem::create_directories(m_root + "/vkr");
        SkinPackageWriter writer;
        // Two varying characters keep the names' index keys apart (the writer refuses shared keys).
        for (int i = 0; i < 3000; ++i) {
            platform::String name = u"屏幕";
            name += static_cast<char16_t>(0x4E00 + i % 61);
            name += static_cast<char16_t>(0x4E00 + i / 61 * 13);
            name += u"_按钮_正常";
            if (!writer.AddText(name, platform::Format(u"{%d,%d}", i, i + 1))) std::abort();
            names.push_back(name);
        }
        if (!writer.WriteFile(m_root + "/vkr/" + platform::Utf16ToUtf8(SkinStore::PackageName()))) std::abort();
        platform::fs::Configure(m_root + "/vkr", m_root);
    }
    ~BenchSkin() {
        GetSkinStore().Free();
        platform::fs::Configure();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    std::vector<platform::String> names;

private:
    std::string m_root;
};

BenchSkin& Skin() {
    static BenchSkin skin;
    return skin;
}

void BM_SkinItem(benchmark::State& state) {
    const platform::String name = Skin().names[1500];
    for (auto _ : state) benchmark::DoNotOptimize(GetSkinItem(name));
}
BENCHMARK(BM_SkinItem);

void BM_SkinPoint(benchmark::State& state) {
    const platform::String name = Skin().names.back();
    POINT pt;
    for (auto _ : state) benchmark::DoNotOptimize(GetSkinPoint(pt, name));
}
BENCHMARK(BM_SkinPoint);

void BM_SkinItemMissing(benchmark::State& state) {
    Skin();
    for (auto _ : state) benchmark::DoNotOptimize(GetSkinItem(u"屏幕_没有的_项目"));
}
BENCHMARK(BM_SkinItemMissing);

}  // namespace

BENCHMARK_MAIN();
