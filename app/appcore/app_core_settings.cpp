// What the user changes on screen: prevset.dat in the program folder and two registry
// values.
//
// prevset.dat, little-endian, 316 + 1040 x n bytes for n navigation entries:
//   0    255       filler (ignored)
//   255  12        GPS_SETTINGS_BLOCK, six u16
//   267  4         m_bWarningsOn
//   271  3 x 8     m_ptWarnOverlay, m_ptRadarOverlay, m_ptSpeedFloat (i32 x, y)
//   295  4 x 3     m_dwSettingsWord, m_nVolume, m_nPlayMode
//   307  4         n
//   311  1040 x n  NAVI_ENTRY: 260 UTF-16 units of path, 260 of icon path
//   ...  4         the GPS manager's raw-log switch
//   ...  1         check byte: 0x01 XOR every byte before it
#include <cstring>
#include <optional>
#include <vector>

#include "app/appcore/app_core.h"
#include "core/app_registry.h"
#include "core/byte_order.h"
#include "core/files.h"
#include "core/geometry.h"
#include "core/message_sink.h"
#include "core/save_report.h"
#include "platform/base/fs.h"
#include "platform/base/registry.h"

namespace {

constexpr size_t kFillerSize = 255;
constexpr size_t kFixedSize = 316;  // the file without navigation entries
constexpr size_t kCountOffset = 307;
constexpr size_t kEntrySize = sizeof(NAVI_ENTRY);
constexpr size_t kEntryUnits = 260;
static_assert(kEntrySize == 2 * 2 * kEntryUnits);
static_assert(sizeof(GPS_SETTINGS_BLOCK) == 12);

constexpr const char16_t* kRegistryKey = kAppRegistryKey;
constexpr char16_t kDamagedNotice[] = u"读取旧版本设置失败，系统将恢复默认参数";

platform::String SettingsPath() { return GetAppPath() + u"prevset.dat"; }

uint8_t CheckByte(const uint8_t* data, size_t size) {
    uint8_t c = 0x01;
    for (size_t i = 0; i < size; ++i) c ^= data[i];
    return c;
}

void AppendPoint(std::vector<uint8_t>& out, const POINT& p) {
    AppendLe32(out, static_cast<uint32_t>(p.x));
    AppendLe32(out, static_cast<uint32_t>(p.y));
}

POINT ReadPoint(const uint8_t* p) {
    return {static_cast<int32_t>(ReadLe32(p)), static_cast<int32_t>(ReadLe32(p + 4))};
}

void AppendUnits(std::vector<uint8_t>& out, const char16_t* units) {
    for (size_t i = 0; i < kEntryUnits; ++i) AppendLe16(out, units[i]);
}

// Reads a string field, forced to end within it.
void ReadUnits(const uint8_t* p, char16_t* units) {
    for (size_t i = 0; i < kEntryUnits; ++i) units[i] = ReadLe16(p + 2 * i);
    units[kEntryUnits - 1] = 0;
}

// The filler: the low bytes of a small generator seeded with the tick, kept apart from the
// process-wide generator that the playlist's shuffle uses.
void AppendFiller(std::vector<uint8_t>& out, uint32_t seed) {
    for (size_t i = 0; i < kFillerSize; ++i) {
        seed = seed * 214013u + 2531011u;
        out.push_back(static_cast<uint8_t>((seed >> 16) & 0x7FFF));
    }
}

bool IsQuietSpeed(uint16_t speed) { return speed >= 20 && speed <= 100 && speed % 10 == 0; }

// Scans "%d|%d|%d|%d" into the four fields; the fields after the first that does not scan
// keep their value.
void ScanRect(platform::StringView text, RECT& rect) {
    int32_t* fields[4] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    size_t pos = 0;
    for (int f = 0; f < 4; ++f) {
        if (f > 0) {
            if (pos >= text.size() || text[pos] != u'|') return;
            ++pos;
        }
        while (pos < text.size() && (text[pos] == u' ' || (text[pos] >= u'\t' && text[pos] <= u'\r'))) ++pos;
        bool negative = false;
        if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) negative = text[pos++] == u'-';
        int64_t value = 0;
        size_t digits = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            if (value < (int64_t(1) << 40)) value = value * 10 + (text[pos] - u'0');
            ++pos;
            ++digits;
        }
        if (digits == 0) return;
        if (negative) value = -value;
        *fields[f] = static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
    }
}

}  // namespace

bool CAppCore::SaveSettings() {
    std::vector<uint8_t> out;
    out.reserve(kFixedSize + kEntrySize * m_arrNaviEntries.size());
    AppendFiller(out, m_clock.Tick());

    const GPS_SETTINGS_BLOCK& s = m_gpsInfo.settings;
    for (const uint16_t* field : {&s.wRadarMode, &s.wQuietSpeed, &s.wMute, &s.wAlertClasses, &s.wVoiceMode, &s.wReserved})
        AppendLe16(out, LoadRelaxed(*field));
    AppendLe32(out, m_bWarningsOn);
    AppendPoint(out, m_ptWarnOverlay);
    AppendPoint(out, m_ptRadarOverlay);
    AppendPoint(out, m_ptSpeedFloat);
    AppendLe32(out, m_dwSettingsWord);
    AppendLe32(out, m_nVolume);
    AppendLe32(out, static_cast<uint32_t>(m_nPlayMode));
    uint32_t count = 0;
    for (const NAVI_ENTRY* entry : m_arrNaviEntries) count += entry ? 1 : 0;
    AppendLe32(out, count);
    for (const NAVI_ENTRY* entry : m_arrNaviEntries) {
        if (!entry) continue;
        AppendUnits(out, entry->szExePath);
        AppendUnits(out, entry->szIconPath);
    }
    AppendLe32(out, static_cast<uint32_t>(m_gpsManager.GetSaveLog()));
    out.push_back(CheckByte(out.data(), out.size()));

    // Replaced as a whole: a failed write leaves the old file.
    const bool file = ReportSave(SettingsPath(), platform::fs::WriteFileAtomic(SettingsPath(), out.data(), out.size()));

    platform::RegistryKey key;
    bool registry = key.Create(platform::RegistryHive::CurrentUser, kRegistryKey);
    if (registry) {
        registry = key.SetDword(u"lrc_on", static_cast<uint32_t>(m_bLyricsOn));
        registry = key.SetString(u"lrc_rect", platform::Format(u"%d|%d|%d|%d", m_rcLyrics.left, m_rcLyrics.top,
                                                               m_rcLyrics.right, m_rcLyrics.bottom)) &&
                   registry;
    }
    ReportSaveHost(platform::RegistryFile(), registry);
    return file && registry;
}

void CAppCore::LoadSettings() {
    std::optional<std::vector<uint8_t>> file = platform::fs::ReadFile(SettingsPath());
    if (!file) return;
    const std::vector<uint8_t>& b = *file;

    // Every file this program writes has exactly the length its entry count gives, and a
    // check byte; anything else is damaged.
    bool sound = b.size() >= kFixedSize;
    uint32_t count = 0;
    if (sound) {
        count = ReadLe32(&b[kCountOffset]);
        sound = uint64_t(kFixedSize) + uint64_t(kEntrySize) * count == b.size();
    }
    if (!sound || CheckByte(b.data(), b.size() - 1) != b.back()) {
        ShowMessage(kDamagedNotice, MB_TYPE_TIMED, 1200);
        return;
    }

    const uint8_t* p = &b[kFillerSize];
    GPS_SETTINGS_BLOCK settings;
    settings.wRadarMode = ReadLe16(p);
    settings.wQuietSpeed = ReadLe16(p + 2);
    settings.wMute = ReadLe16(p + 4);
    settings.wAlertClasses = ReadLe16(p + 6);
    settings.wVoiceMode = ReadLe16(p + 8);
    settings.wReserved = ReadLe16(p + 10);
    if (!IsQuietSpeed(settings.wQuietSpeed)) return;  // a file of another kind: nothing is taken
    p += sizeof(GPS_SETTINGS_BLOCK);

    m_gpsInfo.settings = settings;
    m_bWarningsOn = ReadLe32(p);
    const POINT warn = ReadPoint(p + 4), radar = ReadPoint(p + 12), speed = ReadPoint(p + 20);
    m_dwSettingsWord = ReadLe32(p + 28);
    m_nVolume = ReadLe32(p + 32);
    SetVolume(m_nVolume);
    m_nPlayMode = static_cast<int32_t>(ReadLe32(p + 36));
    if (IsPointOnScreen(warn)) m_ptWarnOverlay = warn;
    if (IsPointOnScreen(radar)) m_ptRadarOverlay = radar;
    if (IsPointOnScreen(speed)) m_ptSpeedFloat = speed;

    p = &b[kCountOffset + 4];
    for (uint32_t i = 0; i < count; ++i, p += kEntrySize) {
        NAVI_ENTRY* entry = new NAVI_ENTRY{};
        ReadUnits(p, entry->szExePath);
        ReadUnits(p + 2 * kEntryUnits, entry->szIconPath);
        m_arrNaviEntries.push_back(entry);
    }
    const uint32_t rawLog = ReadLe32(p);
    if (rawLog == 0 || rawLog == 1) m_gpsManager.SetSaveLog(static_cast<int>(rawLog));
}

void CAppCore::LoadRegistrySettings() {
    platform::RegistryKey key;
    key.Open(platform::RegistryHive::CurrentUser, kRegistryKey);
    uint32_t on = 0;
    if (!key.QueryDword(u"lrc_on", on)) on = 0;
    m_bLyricsOn = static_cast<int32_t>(on);
    platform::String rect;
    if (key.QueryString(u"lrc_rect", rect, 200)) ScanRect(rect, m_rcLyrics);
}
