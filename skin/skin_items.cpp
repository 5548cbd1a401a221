/*
 * Turns the texts of the skin package into points, rectangles, numbers, colours and images. The
 * typed getters fetch the text through GetSkinItem, which also informs the lookup watch, then scan
 * it and report what does not parse while still returning a usable fallback. Images take a longer
 * path: the value names a type and a byte range, the range is read from the store, unmasked in
 * place and then decoded or measured.
 */
#include "skin/skin_items.h"

#include <atomic>

#include "core/message_sink.h"
#include "core/settings_text.h"
#include "platform/window/window.h"
#include "skin/skin_decoder.h"
#include "skin/skin_store.h"

using platform::String;
using platform::StringView;

namespace {

constexpr uint32_t kWmClose = 0x0010;
std::atomic<SkinLookupWatch> g_lookupWatch{nullptr};

}  // namespace

bool OpenSkinPackage() { return GetSkinStore().Open(); }

String GetSkinItem(StringView name) {
    String value;
    const bool found = GetSkinStore().Find(name, value);
    // Loaded once into a local, so a watch removed by another thread between the test and the call
    // cannot leave a null pointer to call.
    if (const SkinLookupWatch watch = g_lookupWatch.load()) watch(name, found);
    return value;
}

void SetSkinLookupWatch(SkinLookupWatch watch) { g_lookupWatch.store(watch); }

void ReportMissingSkinItem(StringView name) {
    ShowMessage(String(u"找不到项目配置:") + String(name), MB_TYPE_TIMED, 1200);
}

int GetSkinPoint2(POINT& out, StringView name, int report) {
    int f[2] = {-1, -1};
    const int n = ScanSkinValue(GetSkinItem(name), "{%d,%d}", f, 2);
    out = {f[0], f[1]};
    if (n < 2 && report) ReportMissingSkinItem(name);
    return n == 2 ? 1 : 0;
}

int GetSkinPoint(POINT& out, StringView name) { return GetSkinPoint2(out, name, 1); }

int GetSkinRect(RECT& out, StringView name) {
    int f[4] = {0, 0, 0, 0};
    const int n = ScanSkinValue(GetSkinItem(name), "{%d,%d,%d,%d}", f, 4);
    out = {f[0], f[1], f[2], f[3]};
    if (n < 4) ReportMissingSkinItem(name);
    return n == 4 ? 1 : 0;
}

int GetSkinInt(StringView name) {
    const String value = GetSkinItem(name);
    if (value.empty()) ReportMissingSkinItem(name);
    return ParseLeadingInt(value);
}

uint32_t GetSkinColor(StringView name) {
    int f[3] = {0, 0, 0};
    if (ScanSkinValue(GetSkinItem(name), "{%d,%d,%d}", f, 3) < 3) ReportMissingSkinItem(name);
    // The mask keeps each component inside its own byte, negative ones too: {256,-1,16} gives 0,
    // 255 and 16, so 0x10FF00.
    return (uint32_t(f[0]) & 0xFF) | (uint32_t(f[1]) & 0xFF) << 8 | (uint32_t(f[2]) & 0xFF) << 16;
}

String GetSkinItem2(StringView name) { return GetSkinItem(name); }
int GetSkinRect2(RECT& out, StringView name) { return GetSkinRect(out, name); }
int GetSkinInt2(StringView name) { return GetSkinInt(name); }
uint32_t GetSkinColor2(StringView name) { return GetSkinColor(name); }

void CloseMainWindow() {
    // Posted, not sent: the caller finishes its work and gets its return value without waiting for
    // the window to handle the close.
    if (platform::WindowId main = platform::FindWindow(nullptr, u"Quintar_MainWnd"))
        platform::PostMessage(main, kWmClose, 0, 0);
}

int GetSkinPair(StringView name) {
    int f[2] = {0, 0};
    if (ScanSkinValue(GetSkinItem(name), "%d|%d", f, 2) < 2) {
        CloseMainWindow();
        return 0;
    }
    return f[0];
}

std::unique_ptr<platform::Image> LoadPackageImage(StringView value) {
    int f[3];
    if (ScanSkinValue(value, "%d|%d|%d", f, 3) != 3) return nullptr;
    const int type = f[0];
    std::vector<uint8_t> bytes;
    std::unique_ptr<platform::Image> image;
    // The type is tested first, so an unknown one reads nothing. A failure here or in the decoder
    // leaves image null, and the one test below covers them all.
    if (IsSkinImageType(type) && GetSkinStore().ReadBlob(f[1], f[2], bytes)) {
        ApplySkinBlobMask(bytes.data(), bytes.size());
        image = DecodeSkinImage(type, bytes.data(), bytes.size());
    }
    if (!image) CloseMainWindow();
    return image;
}

bool MeasurePackageImage(StringView value, int& width, int& height) {
    int f[3];
    std::vector<uint8_t> bytes;
    if (ScanSkinValue(value, "%d|%d|%d", f, 3) != 3 || !IsSkinImageType(f[0]) ||
        !GetSkinStore().ReadBlob(f[1], f[2], bytes))
        return false;
    // The picture's header is masked like the rest of the blob, so the size can be read only after
    // this step.
    ApplySkinBlobMask(bytes.data(), bytes.size());
    return platform::ReadImageSize(f[0], bytes.data(), bytes.size(), width, height);
}

void FreeSkinReaderBuffers() { GetSkinStore().Free(); }
