// One frame of a full-screen skinned screen with 40 elements (20 buttons, 10 sprites and
// 10 labels) composed and presented on the headless display, and one skin item lookup.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/fs.h"
#include "platform/image/image.h"
#include "platform/window/window_headless.h"
#include "skin/skin_dialog.h"
#include "skin/skin_items.h"
#include "skin/skin_store.h"
#include "tools/mkskin/skin_package_writer.h"

namespace {

// One flat colour. Alpha is flagged only when the top byte is not 0xFF, so 0xC040A040 gives a
// see-through image and 0xFF203040 an opaque one.
std::vector<uint8_t> Png(int w, int h, uint32_t argb) {
    platform::Image image;
    image.width = w;
    image.height = h;
    image.hasAlpha = (argb >> 24) != 0xFF;
    image.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), argb);
    return platform::EncodePng(image);
}

// A device in a temporary folder holding a package of the bench screen's items.
class BenchDevice {
public:
    BenchDevice() {
        char tmpl[] = "/tmp/vkr-bench-frame-XXXXXX";
        if (mkdtemp(tmpl)) m_base = tmpl;
        const std::string root = m_base + "/root", program = root + "/vkr";
        std::filesystem::create_directories(program);
        // The paths are set before any skin lookup, and the package is written into the same
        // program folder under the name the store gives.
        platform::fs::Configure(program, root);
        SkinPackageWriter writer;
        writer.AddImage(u"基准_背景", 3, Png(800, 480, 0xFF203040));
        writer.AddImage(u"基准_按钮_正常", 3, Png(80, 40, 0xC040A040));
        writer.AddImage(u"基准_按钮_按下", 3, Png(80, 40, 0xFFA04040));
        writer.AddImage(u"基准_精灵", 3, Png(48, 48, 0x80E0E000));
        writer.WriteFile(program + "/" + platform::Utf16ToUtf8(SkinStore::PackageName()));
    }
    ~BenchDevice() {
        // The store is freed and the paths are reset before the folder goes, so the next device
        // starts from its own package.
        GetSkinStore().Free();
        platform::fs::Configure();
        if (!m_base.empty()) std::filesystem::remove_all(m_base);
    }
    bool Ok() const { return !m_base.empty(); }

private:
    std::string m_base;
};

class BenchScreen : public CSkinDialog {
public:
    BenchScreen() { m_strBackgroundFile = u"基准_背景"; }
    bool OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        // Five columns by four rows: button 7 is in column 2 of row 1, at x 320, y 80. Ids run
        // from 1 to 20.
        for (int i = 0; i < 20; ++i)
            AddButtonAt(m_buttons[i], {20 + (i % 5) * 150, 20 + (i / 5) * 60}, i + 1, u"基准_按钮_正常", u"基准_按钮_按下");
        for (int i = 0; i < 10; ++i) {
            AddSpriteAt(m_sprites[i], 20 + i * 75, 280);
            m_sprites[i].AddFrame(u"基准_精灵");
        }
        for (int i = 0; i < 10; ++i) {
            // Two rows of five boxes, each 140 by 30; label 7 covers 320, 390 to 460, 420.
            AddLabelAt(m_labels[i], {20 + (i % 5) * 150, 350 + (i / 5) * 40, 160 + (i % 5) * 150, 380 + (i / 5) * 40});
            m_labels[i].SetText(u"限速 60 公里");
        }
        return true;
    }

private:
    CSkinButton m_buttons[20];
    CSkinSprite m_sprites[10];
    CSkinLabel m_labels[10];
};

// The device comes first because the screen needs its skin items, and the display exists before
// the window is created and outlives it.
void BM_ComposeAndPresentFrame(benchmark::State& state) {
    BenchDevice device;
    if (!device.Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    platform::HeadlessDisplay display;
    BenchScreen screen;
    if (!screen.Create(0)) {
        state.SkipWithError("no screen");
        return;
    }
    platform::ShowWindow(screen.Window(), platform::kShow);
    // Handles the messages of the first showing here, so they are not part of the timed loop.
    platform::PumpMessages();
    for (auto _ : state) {
        screen.Redraw();
        // Taking the snapshot is inside the loop, so its cost counts towards the frame time.
        benchmark::DoNotOptimize(display.Snapshot());
    }
    platform::DestroyWindow(screen.Window());
}
BENCHMARK(BM_ComposeAndPresentFrame)->Unit(benchmark::kMillisecond);

// Asks for the same item on every pass, so the figure is for a repeated lookup, without the cost
// of loading.
void BM_SkinItemLookup(benchmark::State& state) {
    BenchDevice device;
    if (!device.Ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    GetSkinItem(u"基准_背景");  // the first lookup reads the table and builds the index
    for (auto _ : state) benchmark::DoNotOptimize(GetSkinItem(u"基准_按钮_按下"));
}
BENCHMARK(BM_SkinItemLookup);

}  // namespace
BENCHMARK_MAIN();
