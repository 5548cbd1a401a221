/*
 * Translates device paths to host paths and back, and does the file work on the host side. A
 * layout of root and program folder, built on first use or by Configure and guarded by one lock,
 * drives the translation; each operation works on its own copy. The calls that take a device path
 * go through ToHost, which matches names without regard to case, and then use POSIX calls. Saves
 * go through a temporary file that is renamed over the target, and a separate sweep removes
 * temporaries left by interrupted saves. Listing applies the device's wildcard rules and sorts the
 * result.
 */
#include "platform/base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::fs {

namespace {

// BuildLayout fills this as a whole, so the host folders and the device name derived from them
// agree. Change it only under g_lock.
struct Layout {
    bool configured = false;
    std::string programHost;
    std::string rootHost;
    std::string exeName;
    String programDevice;       // "\...\"
    bool programInsideRoot = true;
    std::string programName;    // last component of the program folder
};

std::mutex g_lock;
Layout g_layout;

// A lone "/" is kept, since stripping it would leave an empty path.
std::string StripSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Resolves links, so that the root and program folders can be compared as text. A path that
// realpath cannot resolve is kept as given, less its trailing slashes.
std::string Canonical(const std::string& p) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf)) return buf;
    return StripSlash(p);
}

std::string ParentOf(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return p.substr(0, slash);
}

std::string BaseName(const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink does not end the text with a zero, so one byte of the buffer is held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./vkr";
    buf[n] = 0;
    return buf;
}

// For each folder an argument wins over the environment variable, and that over the default. The
// program folder is settled first because the default root is its parent.
void BuildLayout(Layout& l, const std::string& programHost, const std::string& rootHost) {
    std::string exe = ExecutablePath();
    l.exeName = BaseName(exe);
    std::string prog = programHost;
    if (prog.empty()) {
        const char* home = std::getenv("VKR_HOME");
        prog = (home && *home) ? home : ParentOf(exe);
    }
    l.programHost = Canonical(prog);
    std::string root = rootHost;
    if (root.empty()) {
        const char* r = std::getenv("VKR_ROOT");
        root = (r && *r) ? r : ParentOf(l.programHost);
    }
    l.rootHost = Canonical(root);
    l.programName = BaseName(l.programHost);

    // The closing slash keeps a sibling from passing as a child: "/data/vkr2" is not inside
    // "/data/vkr".
    const std::string rootPrefix = l.rootHost == "/" ? "/" : l.rootHost + "/";
    if (l.programHost == l.rootHost) {
        l.programInsideRoot = true;
        l.programDevice = u"\\";
    } else if (l.programHost.compare(0, rootPrefix.size(), rootPrefix) == 0) {
        l.programInsideRoot = true;
        // With root "/data" and program folder "/data/apps/vkr", rel is "apps/vkr" and the device
        // path becomes "\apps\vkr\".
        std::string rel = l.programHost.substr(rootPrefix.size());
        std::replace(rel.begin(), rel.end(), '/', '\\');
        l.programDevice = u"\\" + Utf8ToUtf16(rel) + u"\\";
    } else {
        // The program folder lies outside the root: it appears as "\<name>\".
        l.programInsideRoot = false;
        l.programDevice = u"\\" + Utf8ToUtf16(l.programName) + u"\\";
    }
    l.configured = true;
}

// Returns a copy, so a caller works on one consistent layout without holding the lock, even if
// Configure runs meanwhile.
Layout CurrentLayout() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_layout.configured) BuildLayout(g_layout, {}, {});
    return g_layout;
}

// Empty components vanish, so leading, trailing and doubled separators make no difference:
// "\a\\b\" gives "a" and "b".
std::vector<String> SplitComponents(StringView path) {
    std::vector<String> parts;
    String cur;
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Finds a directory entry whose name equals `name` without regard to case.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found) {
    // If several entries differ only in case, the first one readdir delivers wins. When nothing
    // matches, found is left alone.
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    const String want = ToLower(Utf8ToUtf16(name));
    bool ok = false;
    while (dirent* e = readdir(d)) {
        if (ToLower(Utf8ToUtf16(e->d_name)) == want) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

}  // namespace

void Configure(const std::string& programFolderHost, const std::string& rootHost) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Starts from an empty layout so that nothing of the previous one survives. BuildLayout runs
    // under the lock here, so it must not call CurrentLayout, which would lock the same mutex
    // again.
    g_layout = Layout{};
    BuildLayout(g_layout, programFolderHost, rootHost);
}

std::string ProgramFolderHost() { return CurrentLayout().programHost; }
std::string RootHost() { return CurrentLayout().rootHost; }
String ProgramFolder() { return CurrentLayout().programDevice; }
String ModulePath() {
    // One copy serves both parts, so the folder and the name come from the same layout.
    Layout l = CurrentLayout();
    return l.programDevice + Utf8ToUtf16(l.exeName);
}

// Works in two passes: first the path is normalised as text, then each component is looked up on
// the host. With a folder "Prefs" in the root "/data", "\prefs\new.dat" becomes
// "/data/Prefs/new.dat" even if the file does not exist yet.
std::string ToHost(StringView devicePath) {
    const Layout l = CurrentLayout();
    String full = (!devicePath.empty() && (devicePath[0] == u'\\' || devicePath[0] == u'/'))
                      ? String(devicePath)
                      : l.programDevice + String(devicePath);

    // Normalise the components; ".." never climbs above the root.
    std::vector<String> parts;
    for (String& c : SplitComponents(full)) {
        if (c == u".") continue;
        // Resolved on the text alone, before links are looked at: "a\..\b" is "b" even where "a"
        // is a link to another folder.
        if (c == u"..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(c));
    }

    std::string base = l.rootHost;
    size_t first = 0;
    // A program folder outside the root is reached by its name as first component, which takes
    // precedence over an entry of that name in the root.
    if (!l.programInsideRoot && !parts.empty() && EqualsNoCase(parts[0], Utf8ToUtf16(l.programName))) {
        base = l.programHost;
        first = 1;
    }

    std::string cur = base;
    bool resolving = true;
    for (size_t i = first; i < parts.size(); ++i) {
        std::string comp = Utf16ToUtf8(parts[i]);
        std::string next = (cur == "/" ? "" : cur) + "/" + comp;
        if (resolving) {
            struct stat st;
            // The exact spelling is tried first, so the folder is scanned only when that fails.
            // lstat also accepts a link whose target is gone.
            if (lstat(next.c_str(), &st) != 0) {
                std::string found;
                if (FindNoCase(cur, comp, found))
                    next = (cur == "/" ? "" : cur) + "/" + found;
                else
                    resolving = false;  // the rest does not exist yet: keep it as given
            }
        }
        cur = next;
    }
    return cur;
}

// Compares text only, without resolving links or case, so the host path has to be spelled like the
// configured folders.
String ToDevice(const std::string& hostPath) {
    const Layout l = CurrentLayout();
    std::string p = StripSlash(hostPath);
    auto under = [&](const std::string& base, std::string& rest) {
        if (p == base) {
            rest.clear();
            return true;
        }
        std::string prefix = base == "/" ? "/" : base + "/";
        if (p.compare(0, prefix.size(), prefix) != 0) return false;
        rest = p.substr(prefix.size());
        return true;
    };
    std::string rest;
    // Tried before the root, because an outside program folder has its own device name; the folder
    // itself gives programDevice with nothing added.
    if (!l.programInsideRoot && under(l.programHost, rest)) {
        std::replace(rest.begin(), rest.end(), '/', '\\');
        return l.programDevice + Utf8ToUtf16(rest);
    }
    if (under(l.rootHost, rest)) {
        std::replace(rest.begin(), rest.end(), '/', '\\');
        return u"\\" + Utf8ToUtf16(rest);
    }
    return {};
}

// stat follows links, so a link whose target is gone does not exist here, though Remove can still
// delete it.
bool Exists(StringView devicePath) {
    struct stat st;
    return stat(ToHost(devicePath).c_str(), &st) == 0;
}

bool IsFile(StringView devicePath) {
    // Opening the file proves that it can be read, which stat would not. O_NONBLOCK keeps a pipe
    // without a writer from blocking the call, and fstat then checks the very object that was
    // opened.
    int fd = open(ToHost(devicePath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return ok;
}

bool IsDirectory(StringView devicePath) {
    struct stat st;
    return stat(ToHost(devicePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(StringView devicePath) {
    struct stat st;
    if (stat(ToHost(devicePath).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool CreateDirectory(StringView devicePath) {
    std::string host = ToHost(devicePath);
    struct stat st;
    if (stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Starts at 1 to skip the leading slash. For "/data/a/b" it tries "/data", "/data/a" and
    // "/data/a/b" in turn.
    for (size_t pos = 1; pos <= host.size(); ++pos) {
        if (pos == host.size() || host[pos] == '/') {
            std::string part = host.substr(0, pos);
            // EEXIST means that something took the name between the two calls; the final stat
            // decides whether it is a folder.
            if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Remove(StringView devicePath) {
    std::string host = ToHost(devicePath);
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder is unlinked and its target stays.
    if (lstat(host.c_str(), &st) != 0) return false;
    return (S_ISDIR(st.st_mode) ? rmdir(host.c_str()) : unlink(host.c_str())) == 0;
}

bool Rename(StringView from, StringView to) {
    return rename(ToHost(from).c_str(), ToHost(to).c_str()) == 0;
}

std::optional<std::vector<uint8_t>> ReadFile(StringView devicePath, size_t maxBytes) {
    return ReadFile(ToHost(devicePath), maxBytes);
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& hostPath, size_t maxBytes) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> data;
    // The size is taken once, so bytes appended during the read are not included.
    size_t want = std::min<size_t>(maxBytes, static_cast<size_t>(st.st_size));
    data.resize(want);
    size_t got = 0;
    while (got < want) {
        ssize_t n = read(fd, data.data() + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // Cuts the buffer to what arrived, as the file may have shrunk since fstat.
    data.resize(got);
    return data;
}

namespace {

// The temporary file of a save is "NAME.XXXXXX.tmp" beside its target (six letters or
// digits from mkstemps), so that what a killed save left can be told apart from any
// file of the user's.
constexpr char kTemporarySuffix[] = ".tmp";
// sizeof counts the closing zero, hence the minus one: 4 characters, the suffix length mkstemps is
// given.
constexpr size_t kTemporarySuffixLength = sizeof kTemporarySuffix - 1;
constexpr size_t kTemporaryLetters = 6;

bool IsSaveTemporaryName(const char* name) {
    const size_t n = std::strlen(name);
    const size_t tail = 1 + kTemporaryLetters + kTemporarySuffixLength;  // ".XXXXXX.tmp"
    // Requires at least one character before the tail of 11. "a.dat.Ab12Cd.tmp" has 16, so the dot
    // is expected at index 5 and the letters at 6 to 11.
    if (n <= tail || std::strcmp(name + n - kTemporarySuffixLength, kTemporarySuffix) != 0) return false;
    if (name[n - tail] != '.') return false;
    for (size_t i = n - tail + 1; i < n - kTemporarySuffixLength; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

bool WriteFileAtomic(const std::string& host, const void* data, size_t size,
                     const std::function<void(int fd)>& beforeRename) {
    std::string folder = ParentOf(host);
    std::string tmpl = host + ".XXXXXX" + kTemporarySuffix;
    // mkstemps writes the chosen letters into its argument, so it needs a writable,
    // zero-terminated copy.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    int fd = mkstemps(name.data(), static_cast<int>(kTemporarySuffixLength));
    if (fd < 0) return false;
    // mkstemps creates the file for its owner alone; this lets others read the saved file.
    fchmod(fd, 0644);
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped, and an
        // interrupted call is repeated.
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data has to be on the disk before the rename, or a power cut could leave the new name on
    // incomplete contents.
    if (ok && fsync(fd) != 0) ok = false;
    if (ok && beforeRename) beforeRename(fd);
    if (close(fd) != 0) ok = false;
    if (ok && rename(name.data(), host.c_str()) != 0) ok = false;
    if (!ok) {
        // unlink may change errno, so the cause is kept across it.
        const int error = errno;  // why the save failed, for the caller's report
        unlink(name.data());
        errno = error;
        return false;
    }
    // The rename is an entry in the folder, so the folder is flushed as well. Failure here is not
    // reported, because the new file is already in place.
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool WriteFileAtomic(const std::string& host, const void* data, size_t size) {
    return WriteFileAtomic(host, data, size, {});
}

bool WriteFileAtomic(StringView devicePath, const void* data, size_t size) {
    return WriteFileAtomic(ToHost(devicePath), data, size);
}

int RemoveSaveTemporaries(const std::string& hostFolder) {
    DIR* dir = opendir(hostFolder.c_str());
    if (!dir) return 0;
    const int dfd = dirfd(dir);
    // Names are collected first and removed after the scan, since deleting entries while readdir
    // runs may affect what it returns.
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        if (!IsSaveTemporaryName(e->d_name)) continue;
        struct stat st{};
        // Regular files of ours only: never a link, a folder or someone else's file.
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            stale.push_back(e->d_name);
    }
    int removed = 0;
    for (const std::string& name : stale)
        if (unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
    // Closing the stream also closes dfd, so it has to follow the last unlinkat.
    closedir(dir);
    return removed;
}

int RemoveSaveTemporaries(StringView deviceFolder) { return RemoveSaveTemporaries(ToHost(deviceFolder)); }

bool MatchWildcard(StringView pattern, StringView name) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    // Iterative glob with backtracking on the last '*'.
    auto glob = [](StringView p, StringView s) {
        // star is the place of the last '*' and mark is where its run ends in the name. On a
        // mismatch the run grows by one: for "*.dat" and "a.b.dat", the try at index 1 fails on
        // "b", and the one at index 3 matches to the end.
        size_t pi = 0, si = 0, star = StringView::npos, mark = 0;
        while (si < s.size()) {
            if (pi < p.size() && (p[pi] == u'?' || ToLowerChar(p[pi]) == ToLowerChar(s[si]))) {
                ++pi;
                ++si;
            } else if (pi < p.size() && p[pi] == u'*') {
                star = pi++;
                mark = si;
            } else if (star != StringView::npos) {
                pi = star + 1;
                si = ++mark;
            } else {
                return false;
            }
        }
        while (pi < p.size() && p[pi] == u'*') ++pi;
        return pi == p.size();
    };
    if (glob(pattern, name)) return true;
    // "name.*" also matches "name" without an extension, as on the device.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" && name.find(u'.') == StringView::npos)
        return glob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// A folder that cannot be opened gives an empty list, the same as one without matches.
std::vector<DirEntry> List(StringView deviceFolder, StringView pattern) {
    std::vector<DirEntry> out;
    std::string host = ToHost(deviceFolder);
    DIR* d = opendir(host.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        String name = Utf8ToUtf16(n);
        if (!MatchWildcard(pattern, name)) continue;
        struct stat st;
        std::string full = (host == "/" ? "" : host) + "/" + n;
        struct stat lst;
        const bool isLink = lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        // Follows links, so the type, size and time are those of the target; an entry whose target
        // is gone is left out.
        if (stat(full.c_str(), &st) != 0) continue;
        DirEntry entry;
        entry.isLink = isLink;
        entry.name = std::move(name);
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.isExecutable = S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
        entry.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        entry.modified = st.st_mtime;
        out.push_back(std::move(entry));
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        String la = ToLower(a.name), lb = ToLower(b.name);
        // Names equal but for case are ordered by their exact spelling, which keeps the result
        // independent of readdir's order.
        return la != lb ? la < lb : a.name < b.name;
    });
    return out;
}

String ResolvedPath(StringView devicePath) {
    char resolved[PATH_MAX];
    char root[PATH_MAX];
    // The root is resolved again too, so that both sides are free of links before the prefix test.
    // A link in the root "/data" that leads to "/data/b" gives "\b".
    if (!realpath(ToHost(devicePath).c_str(), resolved) || !realpath(RootHost().c_str(), root)) return {};
    const std::string path = resolved, base = root;
    if (path == base) return u"\\";
    const std::string prefix = base == "/" ? "/" : base + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return {};
    std::string rest = path.substr(prefix.size());
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return u"\\" + Utf8ToUtf16(rest);
}

}  // namespace platform::fs
