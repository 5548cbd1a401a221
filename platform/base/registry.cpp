#include "platform/base/registry.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>

#include "platform/base/fs.h"

namespace platform {

namespace {

struct Value {
    String name;
    bool isDword = false;
    uint32_t dword = 0;
    String text;
};

struct Key {
    String path;  // "HKEY_CURRENT_USER\..." as created
    std::vector<Value> values;
};

// Keys by their lower-cased full path.
using Store = std::map<String, Key>;

std::mutex g_lock;
std::string g_file;  // empty: the default

const char16_t* HiveName(RegistryHive hive) {
    return hive == RegistryHive::CurrentUser ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE";
}

// The full path of a key, with empty components dropped; the hive alone for "".
String FullPath(RegistryHive hive, StringView path) {
    String full = HiveName(hive);
    String part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == u'\\') {
            if (!part.empty()) full += u"\\" + part;
            part.clear();
        } else {
            part.push_back(path[i]);
        }
    }
    return full;
}

std::string StoreFile() {
    return g_file.empty() ? fs::ProgramFolderHost() + "/registry.txt" : g_file;
}

// ---- Text form ---------------------------------------------------------------------------
// [HKEY_CURRENT_USER\QUINTAR_VKR]     key paths: '%', ']' and control characters as %XX
// "lrc_on"=dword:00000001
// "lrc_rect"="1|2|3|4"                value names and texts: \\, \" and \xHH

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

String Hex2(char16_t c) { return Format(u"%02x", unsigned(c)); }

String EscapeKey(StringView path) {
    String out;
    for (char16_t c : path) {
        if (c == u'%' || c == u']' || c < 0x20) {
            out += u'%';
            out += Hex2(c);
        } else {
            out += c;
        }
    }
    return out;
}

String EscapeText(StringView text) {
    String out;
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') out += String(u"\\") + c;
        else if (c < 0x20) out += u"\\x" + Hex2(c);
        else out += c;
    }
    return out;
}

// The two hex digits at `pos` as one character; false when they are not hex digits.
bool ReadHex2(StringView line, size_t pos, char16_t& c) {
    if (pos + 1 >= line.size() || HexDigit(line[pos]) < 0 || HexDigit(line[pos + 1]) < 0) return false;
    c = char16_t(HexDigit(line[pos]) * 16 + HexDigit(line[pos + 1]));
    return true;
}

// "[path]" at the start of the line; false when malformed.
bool ParseKeyLine(StringView line, String& path) {
    path.clear();
    for (size_t i = 1; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u']') return true;
        if (c == u'%') {
            char16_t v;
            if (!ReadHex2(line, i + 1, v)) return false;
            path += v;
            i += 2;
        } else {
            path += c;
        }
    }
    return false;
}

// A quoted text starting at `pos` (on the opening quote); the position after the closing
// quote, or npos when malformed.
size_t ParseQuoted(StringView line, size_t pos, String& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != u'"') return StringView::npos;
    for (size_t i = pos + 1; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') return i + 1;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i + 1 >= line.size()) return StringView::npos;
        const char16_t n = line[i + 1];
        if (n == u'\\' || n == u'"') {
            out += n;
            ++i;
        } else if (n == u'x') {
            char16_t v;
            if (!ReadHex2(line, i + 2, v)) return StringView::npos;
            out += v;
            i += 3;
        } else {
            return StringView::npos;
        }
    }
    return StringView::npos;
}

bool ParseValueLine(StringView line, Value& v) {
    size_t at = ParseQuoted(line, 0, v.name);
    if (at == StringView::npos || at >= line.size() || line[at] != u'=') return false;
    StringView rest = line.substr(at + 1);
    if (rest.substr(0, 6) == u"dword:") {
        StringView hex = rest.substr(6);
        if (hex.size() != 8) return false;
        uint32_t n = 0;
        for (char16_t c : hex) {
            if (HexDigit(c) < 0) return false;
            n = n << 4 | uint32_t(HexDigit(c));
        }
        v.isDword = true;
        v.dword = n;
        return true;
    }
    return ParseQuoted(rest, 0, v.text) == rest.size();
}

Store Parse(const std::vector<uint8_t>& data) {
    Store store;
    const String text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    Key* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find(u'\n', pos);
        if (eol == String::npos) eol = text.size();
        StringView line = StringView(text).substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (line.empty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            String path;
            current = nullptr;
            if (!ParseKeyLine(line, path) || path.empty()) continue;
            Key& key = store[ToLower(path)];
            key.path = path;
            current = &key;
        } else if (current) {
            Value v;
            if (ParseValueLine(line, v)) current->values.push_back(std::move(v));
        }
    }
    return store;
}

// The file's bytes for a store.
std::string Text(const Store& store) {
    String out = u"; VKR registry\n";
    for (const auto& [lower, key] : store) {
        out += u'[';
        out += EscapeKey(key.path);
        out += u"]\n";
        for (const Value& v : key.values) {
            out += u'"';
            out += EscapeText(v.name);
            out += u"\"=";
            if (v.isDword) {
                out += Format(u"dword:%08x", v.dword);
            } else {
                out += u'"';
                out += EscapeText(v.text);
                out += u'"';
            }
            out += u"\n";
        }
        out += u"\n";
    }
    return Utf16ToUtf8(out);
}

bool IsBelow(const String& lowerChild, const String& lowerParent) {
    return lowerChild.size() > lowerParent.size() + 1 && lowerChild.compare(0, lowerParent.size(), lowerParent) == 0 &&
           lowerChild[lowerParent.size()] == u'\\';
}

bool IsHiveRoot(const String& full) { return full.find(u'\\') == String::npos; }

// The key of a full path; the hive roots always exist (made when a value is set in one).
Key* Find(Store& store, const String& full) {
    auto it = store.find(ToLower(full));
    if (it != store.end()) return &it->second;
    if (IsHiveRoot(full)) {
        Key& root = store[ToLower(full)];
        root.path = full;
        return &root;
    }
    return nullptr;
}

// The same for reading: the store is left as it is.
const Key* Lookup(const Store& store, const String& full) {
    static const Key kEmptyRoot;
    auto it = store.find(ToLower(full));
    if (it != store.end()) return &it->second;
    return IsHiveRoot(full) ? &kEmptyRoot : nullptr;
}

Value& AddValue(Key& key, StringView name) {
    key.values.emplace_back();
    key.values.back().name = String(name);
    return key.values.back();
}

const Value* FindValue(const Key* key, StringView name) {
    if (!key) return nullptr;
    for (const Value& v : key->values)
        if (EqualsNoCase(v.name, name)) return &v;
    return nullptr;
}

// The same in a key the caller may change.
Value* FindValue(Key& key, StringView name) { return const_cast<Value*>(FindValue(&std::as_const(key), name)); }

// ---- The store in memory -----------------------------------------------------------------
// The file is parsed once and kept; it is read again when what stat tells of it changed:
// another file (device and inode: a writer that replaces it, as Save does), its size, or its
// modification and change times. Every change is written at once, so the store and the file
// agree.
// File times move in steps: 2 s on FAT, 1 s on ext2 and on ext4 with small inodes, a tick
// of the kernel's clock elsewhere. Another writer's change in the step of the file's last
// change can leave all of that as it was (a DWORD is always eight digits), so a stamp is
// trusted only when it was taken after its step had ended; until then each access reads the
// file again, and parses it when its bytes changed. Our own save is no exception: another
// writer may change the file right after our rename.

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    bool IsSameFile(const FileStamp& o) const { return exists == o.exists && device == o.device && inode == o.inode; }
    bool operator==(const FileStamp& o) const {
        return IsSameFile(o) && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

FileStamp StampOf(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

constexpr int64_t kSecondNs = 1'000'000'000;

int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * kSecondNs + t.tv_nsec; }

// The file system's time step, as far as the file's times tell it. A step below a second
// divides the second, so it divides the sub-second part of every time kept in it too: the
// common divisor of the two times' nanoseconds bounds it. Times in whole seconds tell
// nothing, and the coarsest step there is, FAT's, is taken.
int64_t TimeStepNs(const FileStamp& stamp) {
    constexpr int64_t kCoarsest = 2 * kSecondNs;
    constexpr int64_t kClockTick = 20'000'000;  // the kernel stamps files from a clock of 1 to 10 ms ticks
    const int64_t divisor =
        std::gcd(std::gcd(kSecondNs, int64_t(stamp.modified.tv_nsec)), int64_t(stamp.changed.tv_nsec));
    return divisor == kSecondNs ? kCoarsest : std::max(divisor, kClockTick);
}

// Whether a stamp taken before `now` holds for whatever is read from now on: a later change
// falls into a later step of the file's times and shows.
bool IsSettled(const FileStamp& stamp, const timespec& now) {
    return !stamp.exists || std::max(Ns(stamp.modified), Ns(stamp.changed)) + TimeStepNs(stamp) <= Ns(now);
}

// The clock the kernel stamps files from.
timespec FileClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

struct CachedStore {
    bool valid = false;
    bool settled = false;  // else the next access reads the file again
    std::string file;
    FileStamp stamp;
    std::vector<uint8_t> bytes;  // what the store was parsed from or written as
    Store store;
};

CachedStore g_cache;  // under g_lock

// The store as the file holds it now. The caller holds g_lock.
Store& Current() {
    const std::string file = StoreFile();
    // Taken before the read: a change made while reading makes the next access read again.
    const FileStamp stamp = StampOf(file);
    if (g_cache.valid && g_cache.settled && g_cache.file == file && g_cache.stamp == stamp) return g_cache.store;
    g_cache.settled = IsSettled(stamp, FileClockNow());
    std::optional<std::vector<uint8_t>> data = fs::ReadFile(file);
    // Read again within the step, the file mostly holds what it did: only a change is
    // parsed (a large store takes far longer to parse than to read and compare).
    if (!data || !g_cache.valid || g_cache.file != file || *data != g_cache.bytes)
        g_cache.store = data ? Parse(*data) : Store{};
    g_cache.bytes = data ? std::move(*data) : std::vector<uint8_t>{};
    g_cache.file = file;
    g_cache.stamp = stamp;
    g_cache.valid = true;
    return g_cache.store;
}

// Writes the changed store. When the write fails the file keeps what it had, and so will
// the store: it is read again at the next access. The caller holds g_lock.
bool Commit(const Store& store) {
    // The stamp of the file this save wrote, taken before anyone else can reach it.
    FileStamp written;
    bool settled = false;
    const auto takeStamp = [&](int fd) {
        struct stat st{};
        if (fstat(fd, &st) != 0) return;
        written = StampOf(st);
        settled = IsSettled(written, FileClockNow());
    };
    const std::string text = Text(store);
    if (!fs::WriteFileAtomic(StoreFile(), text.data(), text.size(), takeStamp)) {
        g_cache.valid = false;
        return false;
    }
    g_cache.bytes.assign(text.begin(), text.end());
    g_cache.stamp = written;
    g_cache.settled = settled;
    // Another writer's file renamed over ours in the meantime: it is theirs that counts.
    if (!written.exists || !StampOf(g_cache.file).IsSameFile(written)) g_cache.valid = false;
    return true;
}

}  // namespace

void SetRegistryFile(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_file = hostPath;
    g_cache.valid = false;  // whatever file it is, it is read afresh
}

std::string RegistryFile() {
    std::lock_guard<std::mutex> lock(g_lock);
    return StoreFile();
}

bool RegistryKey::Open(RegistryHive hive, StringView path) {
    std::lock_guard<std::mutex> lock(g_lock);
    const String full = FullPath(hive, path);
    m_open = Lookup(Current(), full) != nullptr;
    if (m_open) m_path = full;
    return m_open;
}

bool RegistryKey::Create(RegistryHive hive, StringView path) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& store = Current();
    const String full = FullPath(hive, path);
    bool changed = false;
    for (size_t at = full.find(u'\\'); ; at = full.find(u'\\', at + 1)) {
        const String prefix = at == String::npos ? full : full.substr(0, at);
        if (!IsHiveRoot(prefix) && !store.count(ToLower(prefix))) {
            store[ToLower(prefix)].path = prefix;
            changed = true;
        }
        if (at == String::npos) break;
    }
    if (changed && !Commit(store)) {
        m_open = false;
        return false;
    }
    m_path = full;
    m_open = true;
    return true;
}

namespace {

// Sets a value of the key at `keyPath`, adding it when missing; false when the key is gone
// or the store cannot be written.
bool StoreValue(const String& keyPath, StringView name, bool isDword, uint32_t dword, StringView text) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& store = Current();
    Key* key = Find(store, keyPath);
    if (!key) return false;
    Value* v = FindValue(*key, name);
    // The file holds this value already: nothing to write.
    if (v && v->isDword == isDword && (isDword ? v->dword == dword : v->text == text)) return true;
    if (!v) v = &AddValue(*key, name);
    v->isDword = isDword;
    v->dword = dword;
    v->text = String(text);
    return Commit(store);
}

}  // namespace

bool RegistryKey::SetDword(StringView name, uint32_t value) {
    return m_open && StoreValue(m_path, name, true, value, {});
}

bool RegistryKey::SetString(StringView name, StringView value) {
    return m_open && StoreValue(m_path, name, false, 0, value);
}

bool RegistryKey::DeleteValue(StringView name) {
    if (!m_open) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    Store& store = Current();
    Key* key = Find(store, m_path);
    if (!key) return false;
    auto it = std::find_if(key->values.begin(), key->values.end(),
                           [&](const Value& v) { return EqualsNoCase(v.name, name); });
    if (it == key->values.end()) return false;
    key->values.erase(it);
    return Commit(store);
}

bool RegistryKey::QueryDword(StringView name, uint32_t& value) const {
    if (!m_open) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    const Value* v = FindValue(Lookup(Current(), m_path), name);
    if (!v || !v->isDword) return false;
    value = v->dword;
    return true;
}

bool RegistryKey::QueryString(StringView name, String& value, size_t maxBytes) const {
    if (!m_open) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    const Value* v = FindValue(Lookup(Current(), m_path), name);
    if (!v || v->isDword || (v->text.size() + 1) * 2 > maxBytes) return false;
    value = v->text;
    return true;
}

std::vector<String> RegistryKey::SubKeyNames() const {
    std::vector<String> out;
    if (!m_open) return out;
    std::lock_guard<std::mutex> lock(g_lock);
    const Store& store = Current();
    const String lower = ToLower(m_path);
    for (const auto& [k, key] : store)
        if (IsBelow(k, lower) && k.find(u'\\', lower.size() + 1) == String::npos)
            out.push_back(key.path.substr(lower.size() + 1));
    return out;
}

std::vector<String> RegistryKey::ValueNames() const {
    std::vector<String> out;
    if (!m_open) return out;
    std::lock_guard<std::mutex> lock(g_lock);
    if (const Key* key = Lookup(Current(), m_path))
        for (const Value& v : key->values) out.push_back(v.name);
    return out;
}

namespace {

bool DeleteKeys(RegistryHive hive, StringView path, bool tree) {
    std::lock_guard<std::mutex> lock(g_lock);
    Store& store = Current();
    const String full = FullPath(hive, path);
    const String lower = ToLower(full);
    if (IsHiveRoot(full) || !store.count(lower)) return false;
    std::vector<String> below;
    for (const auto& [k, key] : store)
        if (IsBelow(k, lower)) below.push_back(k);
    if (!below.empty() && !tree) return false;
    for (const String& k : below) store.erase(k);
    store.erase(lower);
    return Commit(store);
}

}  // namespace

bool DeleteRegistryKey(RegistryHive hive, StringView path) { return DeleteKeys(hive, path, false); }
bool DeleteRegistryTree(RegistryHive hive, StringView path) { return DeleteKeys(hive, path, true); }

}  // namespace platform
