/*
 * Decides which skin folder is in use, loads files from it and supplies the scale for drawing. The
 * folder is worked out at the first GetSkinPath and kept until it is replaced or reset, so day
 * does not turn to night by itself. When the layout file cannot be read, LoadLayoutText switches
 * to the 800 x 480 folder and turns on scaled mode, and GetUIScale then works from the screen
 * size. One non-recursive mutex guards the shared fields, so code that holds it must not call a
 * locking method.
 */
#include "skin/skin_folder.h"

#include <optional>
#include <vector>

#include "core/fatal_exit.h"
#include "core/files.h"
#include "core/geometry.h"
#include "core/message_sink.h"
#include "core/saturate.h"
#include "core/settings_text.h"
#include "platform/base/fs.h"
#include "skin/skin_decoder.h"
#include "skin/skin_items.h"
#include "skin/skin_package.h"

using platform::String;
using platform::StringView;

void SkinFolder::SetHourSource(IGpsHourSource* source) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hourSource = source;
}

IGpsHourSource* SkinFolder::GetHourSource() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hourSource;
}

void SkinFolder::SetClock(platform::IClock* clock) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = clock;
}

// Runs with m_lock already held by GetSkinPath, so it reads the fields directly. A GPS hour
// outside 0 to 23 is passed over for the clock's hour, and -1 means neither is usable.
int SkinFolder::FindHour() {
    int hour = -1;
    if (m_hourSource && m_hourSource->ReadGpsHour(hour) && hour >= 0 && hour < 24) return hour;
    const int local = (m_clock ? *m_clock : platform::ProcessClock()).Now().hour;
    return local >= 0 && local < 24 ? local : -1;
}

String SkinFolder::ComputeFolder() {
    const String settings = LoadSettingsText(0);
    const String skinPath = GetKeyValue(settings, u"skin_path");
    const String autoSelect = GetKeyValue(settings, u"auto_select_ui");
    int hours[2] = {0, 0};
    const int fields = ScanSkinValue(autoSelect, "{%d,%d}", hours, 2);

    String folder = skinPath.empty() || !platform::fs::Exists(skinPath)
                        ? GetAppPath() + platform::Format(u"RES_%dx%d", GetScreenWidth(), GetScreenHeight())
                        : skinPath;
    bool day = true;
    if (!autoSelect.empty() && fields == 2) {
        const int hour = FindHour();
        // With {6,18}, hours 6 to 17 are day and 18 is night; an unknown hour, -1, also gives
        // night.
        day = hours[0] <= hour && hour < hours[1];
    }
    return folder + (day ? u"\\day\\" : u"\\night\\");
}

String SkinFolder::GetSkinPath() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_known) {
        m_folder = ComputeFolder();
        m_known = true;
    }
    return m_folder;
}

bool SkinFolder::SetSkinPath(StringView folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_known) return false;
    // Stored as given, with no day or night part added. File names are appended directly, so it
    // has to end in a separator.
    if (!folder.empty()) m_folder = String(folder);
    return true;
}

void SkinFolder::UseFolder(StringView folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_folder = String(folder);
    m_known = true;
}

float SkinFolder::GetUIScale() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_scaled) return 1.0f;
    // A value near 0 means not worked out yet. The larger ratio makes the layout fit both ways:
    // 1024 x 600 gives 0.78125 and 0.8, and 800 / 0.8 = 1000 fits in 1024.
    if (m_scale < 0.0001f) {
        const float sx = static_cast<float>(800.0 / GetScreenWidth());
        const float sy = static_cast<float>(480.0 / GetScreenHeight());
        m_scale = sx > sy ? sx : sy;
    }
    return m_scale;
}

void SkinFolder::SetScaledMode(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_scaled = on;
}

bool SkinFolder::IsScaledMode() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_scaled;
}

std::unique_ptr<platform::Image> SkinFolder::LoadImageFile(StringView name) {
    // Has to come before the lock below, because GetSkinPath takes the same mutex.
    const String path = GetSkinPath() + String(name);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_cacheImage && !m_cacheImage->pixels.empty() && m_cachePath == path)
            return std::make_unique<platform::Image>(*m_cacheImage);
    }
    const std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(path);
    if (!bytes) {
        ShowMessage(u"文件不存在：" + path, MB_TYPE_TIMED, 1200);
        return nullptr;
    }
    std::unique_ptr<platform::Image> image = DecodeSkinImage(GetImageTypeByExt(path), bytes->data(), bytes->size());
    if (!image) {
        ReportMissingSkinItem(name);
        CloseMainWindow();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_cachePath = path;
    // The cache keeps its own copy, and the caller owns the returned image. A failed decode
    // empties the cache, so the next request reads the file again.
    m_cacheImage = image ? std::make_unique<platform::Image>(*image) : nullptr;
    return image;
}

void SkinFolder::ClearImageCache() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cachePath.clear();
    m_cacheImage.reset();
}

// The hour source and the clock stay.
void SkinFolder::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_known = false;
    m_folder.clear();
    m_scaled = false;
    m_scale = 0.0f;
    m_cachePath.clear();
    m_cacheImage.reset();
}

SkinFolder& GetSkinFolder() {
    static SkinFolder* const folder = new SkinFolder();  // never destroyed, like the package
    return *folder;
}

String GetSkinPath() { return GetSkinFolder().GetSkinPath(); }
bool SetSkinPath(StringView folder) { return GetSkinFolder().SetSkinPath(folder); }
float GetUIScale() { return GetSkinFolder().GetUIScale(); }

namespace {

int32_t Unscale(int32_t v, float f) { return SaturateCast<int32_t>(static_cast<float>(v) * f); }

}  // namespace

void ScaleRect(RECT& rect) {
    const float f = 1.0f / GetUIScale();
    // Each edge is converted by itself, so rectangles that share an edge still share it. At scale
    // 0.8 the factor is 1.25 and 100 becomes 125.
    rect = {Unscale(rect.left, f), Unscale(rect.top, f), Unscale(rect.right, f), Unscale(rect.bottom, f)};
}

void ScalePoint(POINT& point) {
    const float f = 1.0f / GetUIScale();
    point = {Unscale(point.x, f), Unscale(point.y, f)};
}

String GetResourceIniPath() { return GetSkinPath() + u"\\..\\..\\resource.ini"; }

bool LoadLayoutText(String& out, String& path) {
    out.clear();
    std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(path);
    if (!bytes) {
        SkinFolder& folder = GetSkinFolder();
        folder.UseFolder(GetAppPath() + u"RES_800x480\\day\\");
        // UseFolder comes first because this path is built from the current folder. The caller
        // gets the new path back.
        path = GetResourceIniPath();
        bytes = platform::fs::ReadFile(path);
        if (!bytes) {
            FatalExit(u"缺少对应分辨率的UI配置文件！\n" + path, 1);
            return false;
        }
        folder.SetScaledMode(true);
    }
    // GBK text takes at least one byte per UTF-16 unit, so the byte count is enough, with one more
    // unit for the ending zero.
    std::vector<char16_t> wide(bytes->size() + 1, 0);
    GbkToUnicode(bytes->data(), bytes->size(), wide.data(), wide.size() * sizeof(char16_t));
    out.assign(wide.data(), platform::BoundedLength(wide.data(), bytes->size()));
    return true;
}

std::unique_ptr<platform::Image> LoadImageFile(StringView name) { return GetSkinFolder().LoadImageFile(name); }
