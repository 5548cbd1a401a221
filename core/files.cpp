/*
 * Derives the program's folders from the module path and builds file tests, a recursive search,
 * logs and key=value files on them. Paths are UTF-16 with backslashes and are turned into host
 * paths where a process is started or paths are compared. Logs and key files are changed by
 * reading the whole file, editing it in memory and writing it back in one atomic step. Exit
 * messages share a lock and a remembered path, which decides between replacing and appending.
 */
#include "core/files.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "core/message_sink.h"
#include "platform/base/fs.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"

namespace fs = platform::fs;
using platform::String;
using platform::StringView;

String GetAppPath() {
    const String module = fs::ModulePath();
    const size_t slash = module.rfind(u'\\');
    // The backslash stays on, so callers can append a name directly, as GetUserFolder does.
    return slash == String::npos ? String(u"\\") : module.substr(0, slash + 1);
}

String GetAppRootFolder() {
    const String module = fs::ModulePath();
    if (module.size() > 1) {
        // Starting at index 1 skips a leading backslash: "C:\Tools\x.exe" gives "C:\", while
        // "\x.exe" has no second one and falls through to "\".
        const size_t slash = module.find(u'\\', 1);
        if (slash != String::npos) return module.substr(0, slash + 1);
    }
    return module.substr(0, 1);
}

int FileExists(StringView path) { return fs::IsFile(path) ? 1 : 0; }

int FolderExists(StringView path) { return !path.empty() && fs::IsDirectory(path) ? 1 : 0; }

int RunProgram(StringView path, int wait) {
    if (path.empty()) return 0;
    const int64_t pid = platform::StartProcess(fs::ToHost(path));
    if (pid < 0) return 0;
    // With wait the caller is blocked for as long as the program runs. The result says only that
    // it started, not how it ended.
    if (wait)
        platform::WaitProcess(pid);
    else
        platform::DetachProcess(pid);
    return 1;
}

String GetFileExtension(StringView name) {
    const size_t dot = name.rfind(u'.');
    // Expects a bare file name, because the search for the dot does not stop at a backslash.
    // "a.tar.gz" gives "gz", and a name ending in a dot gives an empty text.
    return String(dot == StringView::npos ? name : name.substr(dot + 1));
}

int GetImageTypeByExt(StringView name) {
    // Lower-casing first makes the comparisons below independent of case: "Photo.JPEG" becomes
    // "jpeg" and gives 2.
    const String ext = GetFileExtension(platform::ToLower(name));
    if (ext == u"jpg" || ext == u"jpeg") return IMAGE_TYPE_JPG;
    if (ext == u"gif") return IMAGE_TYPE_GIF;
    if (ext == u"png") return IMAGE_TYPE_PNG;
    if (ext == u"ico") return IMAGE_TYPE_ICO;
    if (ext == u"wbmp") return IMAGE_TYPE_WBMP;
    return IMAGE_TYPE_BMP;
}

namespace {

// Each pass drops one backslash and searches again from the start, so longer runs shrink to a
// single one too. A pair at the very start of the path is reduced as well.
String ReduceDoubleBackslashes(String path) {
    size_t at;
    while ((at = path.find(u"\\\\")) != String::npos) path.erase(at, 1);
    return path;
}

// A search path "folder\pattern" split at its last backslash.
void SplitSearch(const String& search, String& folder, String& pattern) {
    // The backslash stays with the folder part. FolderHasFiles always joins with one, so its
    // searches take the second branch.
    const size_t slash = search.rfind(u'\\');
    if (slash == String::npos) {
        folder.clear();
        pattern = search;
    } else {
        folder = search.substr(0, slash + 1);
        pattern = search.substr(slash + 1);
    }
}

}  // namespace

// Looks at the files of this folder first, then goes down into one sub-folder after another, and
// stops at the first match. The joins may double a backslash when the folder already ends in one,
// which is why both searches are reduced first.
int FolderHasFiles(StringView folder, StringView pattern) {
    // This tests the whole path for the text, not for a folder of that name, and runs again at
    // every level because the recursion passes the lengthened path.
    if (folder.find(u"windows") != StringView::npos || folder.find(u"Windows") != StringView::npos) return 0;
    String where, what;
    SplitSearch(ReduceDoubleBackslashes(String(folder) + u"\\" + String(pattern)), where, what);
    for (const fs::DirEntry& e : fs::List(where, what))
        if (!e.isDirectory) return 1;
    // A second listing is needed because sub-folders need not match the pattern: "*.mp3" would not
    // list a folder called Music.
    SplitSearch(ReduceDoubleBackslashes(String(folder) + u"\\*.*"), where, what);
    for (const fs::DirEntry& e : fs::List(where, what)) {
        // A link may point back to a folder above it, and following it could then go round without
        // end.
        if (!e.isDirectory || e.isLink) continue;
        if (FolderHasFiles(String(folder) + u"\\" + e.name, pattern)) return 1;
    }
    return 0;
}

std::string UnicodeToAnsi(StringView text) {
    // The whole text is converted in one call when it fits the code page; the slower loop runs
    // only when something was lost.
    bool complete = false;
    std::string out = platform::Utf16ToGbk(text, &complete);
    if (complete) return out;
    // One character at a time, with '?' for those the code page lacks.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        size_t n = 1;
        // A surrogate pair is converted as one character. Split in two, it would leave two '?'
        // instead of one.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            n = 2;
        std::string one = platform::Utf16ToGbk(text.substr(i, n), &complete);
        out += complete && !one.empty() ? one : std::string("?");
        i += n - 1;
    }
    return out;
}

String GetUserFolder() { return GetAppPath() + u"USER\\"; }

namespace {

// Writes the text to a log of the USER\ folder in the ANSI code page, after what the log
// holds when `append`, and then on a line of its own when `ownLine` (the logs' lines end in
// CR LF).
void WriteLog(StringView fileName, StringView text, bool append, bool ownLine = false) {
    const String folder = GetUserFolder();
    fs::CreateDirectory(folder);
    const String path = folder + String(fileName);
    // Stays empty without append or when the file cannot be read, and the log then starts afresh
    // with this text.
    std::string bytes;
    if (append)
        if (std::optional<std::vector<uint8_t>> old = fs::ReadFile(path)) bytes.assign(old->begin(), old->end());
    // No character of the code page holds the byte of a line's end.
    if (ownLine && !bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
    bytes += UnicodeToAnsi(text);
    fs::WriteFileAtomic(path, bytes.data(), bytes.size());
}

// Guards the remembered path and also the whole read and rewrite of the exit log, so that two
// threads cannot overwrite each other's message.
std::mutex g_exitLogLock;
std::string g_exitLogOfThisRun;  // the host path of the exit log this run has written

// Adds a message to the exit log: the run's first replaces what an earlier run left, and
// every later one goes on a line of its own; each ends its line. The caller holds
// g_exitLogLock.
void AddToExitLog(StringView text) {
    const std::string host = fs::ToHost(GetUserFolder() + u"ExitMsg.LOG");
    String line(text);
    // A text already ending in '\n' is left as it is; an empty one becomes a blank line.
    if (line.empty() || line.back() != u'\n') line += u"\r\n";
    // The remembered path starts empty, so the first call does not append. Comparing paths rather
    // than using a flag means a log at a different path would also be started afresh.
    WriteLog(u"ExitMsg.LOG", line, host == g_exitLogOfThisRun, true);
    g_exitLogOfThisRun = host;
}

}  // namespace

void WriteExitMsg(StringView text) {
    std::lock_guard<std::mutex> lock(g_exitLogLock);
    AddToExitLog(text);
}

void AppendExitMsgLine(StringView line) {
    std::lock_guard<std::mutex> lock(g_exitLogLock);
    AddToExitLog(line);
}

// The error logs do not ask for a line of their own: the text goes exactly where the last one
// stopped, so a caller who wants lines has to include the line ends.
void WriteErrorMsg1(StringView text) { WriteLog(u"ErrorMsg1.LOG", text, true); }
void WriteErrorMsg2(StringView text) { WriteLog(u"ErrorMsg2.LOG", text, true); }
void WriteErrorMsg3(StringView text) { WriteLog(u"ErrorMsg3.LOG", text, true); }

namespace {

// '\r' has to be in this set: lines are cut at '\n', and trimming is what takes the CR off a
// value.
bool IsBlank8(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim8(const std::string& s) {
    // For an all-blank text b reaches e, and the result is empty.
    size_t b = 0, e = s.size();
    while (b < e && IsBlank8(s[b])) ++b;
    while (e > b && IsBlank8(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Only ASCII letters are folded; other bytes must be equal as they stand.
bool EqualsNoCase8(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The [begin, end) of the first line holding `key` and the offset of its '='; false when none.
bool FindKeyLine(const std::string& text, const std::string& key, size_t& begin, size_t& end, size_t& eq) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const size_t e = text.find('=', pos);
        // The search for '=' may run on into a later line, which e < lineEnd rejects. The first
        // '=' of the line splits it, so a value may itself contain '='.
        if (e != std::string::npos && e < lineEnd && EqualsNoCase8(Trim8(text.substr(pos, e - pos)), key)) {
            begin = pos;
            end = lineEnd;
            eq = e;
            return true;
        }
        pos = lineEnd + 1;
    }
    return false;
}

}  // namespace

std::string GetFileKeyValue(StringView path, const std::string& key) {
    std::optional<std::vector<uint8_t>> data = fs::ReadFile(path);
    // A missing file, an empty key, an absent key and an empty value all give the same empty
    // result, so the caller cannot tell them apart.
    if (!data || key.empty()) return {};
    const std::string text(data->begin(), data->end());
    size_t begin, end, eq;
    if (!FindKeyLine(text, key, begin, end, eq)) return {};
    // For "Vol = 7\r\n" eq is 4 and end is 8, so the cut is " 7\r" and the result "7".
    return Trim8(text.substr(eq + 1, end - eq - 1));
}

int SetFileKeyValue(StringView path, const std::string& key, const std::string& value) {
    // A line break in either text would split the entry into two lines, and a '=' in the key would
    // move the point where the line is split on reading.
    if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        return 0;
    std::string text;
    if (std::optional<std::vector<uint8_t>> data = fs::ReadFile(path)) text.assign(data->begin(), data->end());
    size_t begin, end, eq;
    if (FindKeyLine(text, key, begin, end, eq)) {
        // Only what lies between '=' and the line end is exchanged; the key's spelling and a CR
        // stay. Setting "9" in "Vol = 7\r\n" replaces two characters from index 5 and gives "Vol
        // =9\r\n".
        const bool cr = end > begin && text[end - 1] == '\r';
        text.replace(eq + 1, (cr ? end - 1 : end) - eq - 1, value);
    } else {
        // Without this the new entry would be glued to an unfinished last line and become part of
        // its value.
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += key + "=" + value + "\r\n";
    }
    return fs::WriteFileAtomic(path, text.data(), text.size()) ? 1 : 0;
}

namespace {

// Total and used memory in KB from /proc/meminfo; false when it cannot be read.
bool ReadMemory(long long& totalKb, long long& usedKb) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return false;
    long long total = -1, available = -1;
    char name[64];
    long long value;
    // The count is 2 once name and number are read, whether or not "kB" follows, so lines without
    // a unit do not end the loop.
    while (std::fscanf(f, "%63s %lld kB", name, &value) == 2) {
        if (std::string(name) == "MemTotal:") total = value;
        if (std::string(name) == "MemAvailable:") available = value;
    }
    std::fclose(f);
    // A total of 0 must not get through, because ShowMemoryNotice divides by it.
    if (total <= 0 || available < 0) return false;
    totalKb = total;
    usedKb = total - available;
    return true;
}

}  // namespace

void ShowMemoryNotice() {
    static long long firstUsedKb = -1;
    long long total = 0, used = 0;
    if (!ReadMemory(total, used)) return;
    // The first successful reading becomes the base for the rest of the run. With 1000000 KB in
    // total, 400000 used at first and 450000 now, the notice reads ":45-50000 KB"; the growth
    // turns negative when use falls below the base.
    if (firstUsedKb < 0) firstUsedKb = used;
    const int load = static_cast<int>(used * 100 / total);
    ShowMessage(platform::Format(u":%d-%d KB", load, static_cast<int64_t>(used - firstUsedKb)), MB_TYPE_TIMED, 1200);
}

int RemoveLeftoverSaves() {
    namespace fs = platform::fs;
    std::vector<std::string> folders = {fs::ToHost(GetAppPath()), fs::ToHost(GetUserFolder())};
    const std::string registry = platform::RegistryFile();
    const size_t slash = registry.rfind('/');
    // A registry file directly under the root has its slash at 0, and cutting there would leave an
    // empty path, hence "/".
    if (slash != std::string::npos) folders.push_back(slash == 0 ? "/" : registry.substr(0, slash));
    int removed = 0;
    // Trailing slashes go first, except from "/" itself, so that the same folder compares equal to
    // an earlier entry and is cleaned only once.
    for (size_t i = 0; i < folders.size(); ++i) {
        while (folders[i].size() > 1 && folders[i].back() == '/') folders[i].pop_back();
        bool seen = false;
        for (size_t j = 0; j < i; ++j) seen = seen || folders[j] == folders[i];
        if (!seen) removed += fs::RemoveSaveTemporaries(folders[i]);
    }
    return removed;
}
