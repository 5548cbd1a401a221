#include "gps/gps_services.h"

#include "core/files.h"
#include "core/stored_names.h"

platform::String GpsProgramFolder() { return GetAppPath(); }

platform::String GpsSimulationTrackName() { return DecodeHiddenString(kNameSimulationTrack); }

void WriteGpsExitMessage(platform::StringView text) { WriteExitMsg(text); }

platform::String GpsKeyValue(platform::StringView text, platform::StringView key) {
    if (key.empty()) return {};
    size_t at = text.find(key);
    if (at == platform::StringView::npos) return {};
    size_t eq = text.find(u'=', at + 1);
    if (eq == platform::StringView::npos) return {};
    size_t end = text.find(u'\n', eq + 1);
    return platform::Trim(text.substr(eq + 1, end == platform::StringView::npos ? platform::StringView::npos : end - eq - 1));
}

bool SetActiveDriverName(platform::StringView, platform::StringView) { return false; }
bool DeleteActiveDriverKey(platform::StringView) { return false; }
std::vector<platform::String> ActiveDriverNames() { return {}; }
