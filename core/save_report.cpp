#include "core/save_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "core/files.h"
#include "platform/base/fs.h"

using platform::String;
using platform::StringView;

namespace {

std::mutex g_lock;
std::set<std::string> g_failing;  // host paths whose last save failed and was reported

// The name the exit log gives the file: its path below the program folder when it lies
// there, else its device path, else its host path.
String LogName(const std::string& hostPath) {
    String device = platform::fs::ToDevice(hostPath);
    if (device.empty()) return platform::Utf8ToUtf16(hostPath);
    const String folder = GetAppPath();
    if (device.size() > folder.size() && platform::EqualsNoCase(StringView(device).substr(0, folder.size()), folder))
        device.erase(0, folder.size());
    return device;
}

}  // namespace

bool ReportSaveHost(const std::string& hostPath, bool saved) {
    const int error = errno;
    std::lock_guard<std::mutex> lock(g_lock);
    if (saved) {
        g_failing.erase(hostPath);
        return true;
    }
    if (!g_failing.insert(hostPath).second) return false;
    const char* reason = error != 0 ? std::strerror(error) : "write failed";
    std::fprintf(stderr, "vkr: cannot save %s (%s)\n", hostPath.c_str(), reason);
    AppendExitMsgLine(u"无法保存" + LogName(hostPath) + u"：" + platform::Utf8ToUtf16(reason));
    return false;
}

bool ReportSave(StringView devicePath, bool saved) {
    const int error = errno;
    const std::string host = platform::fs::ToHost(devicePath);
    errno = error;
    return ReportSaveHost(host, saved);
}

void ResetSaveReports() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_failing.clear();
}
