/*
 * Turns a library name into a handle and an entry name into an address, drawing on a mutex-guarded
 * table of in-process entry lists or on dlopen. Load picks the source once and the handle records
 * it: a non-null dl sends Find and Release to dlsym and dlclose, a null one to the handle's own
 * entries and the table's open count. Release deletes the handle, so it must be the last use of
 * it.
 */
#include "platform/base/library.h"

#include <dlfcn.h>
#include <iconv.h>
#include <strings.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/fs.h"

namespace platform::library {

struct Library {
    String standIn;  // lower-cased stand-in name, empty for a loaded file
    Entries entries;
    void* dl = nullptr;
};

namespace {

// ---- The text-conversion stand-in over glibc iconv ------------------------------------

const char* SystemEncoding(const char* name) {
    // Spelling out the byte order keeps iconv from writing a byte-order mark; "UCS-2" becomes
    // "UTF-16LE", while "gbk" passes through unchanged.
    if (strcasecmp(name, "ucs-2") == 0 || strcasecmp(name, "ucs2") == 0) return "UTF-16LE";
    return name;
}

void* StrconvOpen(const char* to, const char* from) {
    if (!to || !from) return nullptr;
    iconv_t cd = iconv_open(SystemEncoding(to), SystemEncoding(from));
    // iconv_open signals failure with -1, which a caller testing for null would take for a usable
    // handle.
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : static_cast<void*>(cd);
}

size_t StrconvConvert(void* handle, char** in, size_t* inLeft, char** out, size_t* outLeft) {
    return iconv(static_cast<iconv_t>(handle), in, inLeft, out, outLeft);
}

int StrconvClose(void* handle) { return iconv_close(static_cast<iconv_t>(handle)); }

std::map<String, Entries> BuiltInStandIns() {
    // The key must be lower-cased because Load searches with a lower-cased name.
    return {{ToLower(kTextConversionLibrary),
             {{"iconv_open", reinterpret_cast<void*>(&StrconvOpen)},
              {"iconv", reinterpret_cast<void*>(&StrconvConvert)},
              {"iconv_close", reinterpret_cast<void*>(&StrconvClose)}}}};
}

struct Table {
    std::mutex lock;
    std::map<String, Entries> standIns = BuiltInStandIns();
    std::map<String, int> loads;
    std::map<String, int> open;
};

// Never destroyed: the central object's voice thread may load a library while the
// program's statics are torn down at exit, so the table must outlive all of them.
Table& TheTable() {
    static Table* table = new Table;
    return *table;
}

}  // namespace

Handle Load(StringView name) {
    if (name.empty()) return nullptr;
    Table& t = TheTable();
    const String key = ToLower(name);
    {
        // Held for the table lookup only: dlopen runs the library's initialisers, and one that
        // came back to this table would block on the lock.
        std::lock_guard<std::mutex> lock(t.lock);
        auto it = t.standIns.find(key);
        if (it != t.standIns.end()) {
            // Two loads and one release leave loads at 2 and open at 1.
            ++t.loads[key];
            ++t.open[key];
            return new Library{key, it->second, nullptr};
        }
    }
    const std::string file = Utf16ToUtf8(name);
    void* dl = nullptr;
    if (file.find('/') == std::string::npos) dl = dlopen(fs::ToHost(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    // Reached with a path as given, or with a bare name that failed above, which dlopen then seeks
    // along its own search path.
    if (!dl) dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) return nullptr;
    return new Library{{}, {}, dl};
}

void* Find(Handle library, const char* entry) {
    if (!library || !entry) return nullptr;
    if (library->dl) return dlsym(library->dl, entry);
    for (const auto& [n, address] : library->entries)
        if (n == entry) return address;
    return nullptr;
}

void Release(Handle library) {
    if (!library) return;
    if (library->dl) {
        dlclose(library->dl);
    } else {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.lock);
        --t.open[library->standIn];
    }
    delete library;
}

void SetStandIn(StringView name, Entries entries) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.lock);
    if (entries.empty())
        t.standIns.erase(ToLower(name));
    else
        t.standIns[ToLower(name)] = std::move(entries);
}

void ResetStandIns() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.lock);
    t.standIns = BuiltInStandIns();
    t.loads.clear();
    t.open.clear();
}

int StandInLoads(StringView name) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.lock);
    // Uses find, since indexing would add a zero entry for each name asked about.
    auto it = t.loads.find(ToLower(name));
    return it == t.loads.end() ? 0 : it->second;
}

int StandInHandlesOpen(StringView name) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.open.find(ToLower(name));
    return it == t.open.end() ? 0 : it->second;
}

}  // namespace platform::library
