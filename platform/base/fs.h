// Files and folders under the device's path style.
//
// The system names files as the device does: backslashes, an absolute path starting at the
// device root "\" (for example "\Storage Card\VKR\prevset.dat"), case-insensitive names.
// The layer maps such a device path onto the host:
//   - the program folder is the folder of the executable, or $VKR_HOME;
//   - the device root "\" is $VKR_ROOT, by default the program folder's parent, so the
//     program folder's device path is "\" + its name + "\" (for example "\vkr\");
//   - '\' and '/' both separate components; each component is matched case-insensitively
//     when the exact name does not exist; "." is dropped and ".." never climbs above the
//     root;
//   - a path without a leading separator is taken relative to the program folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/text.h"

namespace platform::fs {

// Sets the host folders (tests, and the program's start-up). An empty text takes the value
// from the environment as described above. Clears every cache of this module.
void Configure(const std::string& programFolderHost = {}, const std::string& rootHost = {});

std::string ProgramFolderHost();  // absolute, no trailing '/'
std::string RootHost();           // absolute, no trailing '/'
String ProgramFolder();           // device path of the program folder, ending in '\'
String ModulePath();              // device path of the running executable

// Device path -> host path. Components that exist are given their real case.
std::string ToHost(StringView devicePath);
// Host path inside the root -> device path; empty when outside.
String ToDevice(const std::string& hostPath);

bool Exists(StringView devicePath);
bool IsFile(StringView devicePath);        // a regular file that can be opened for reading
bool IsDirectory(StringView devicePath);
int64_t FileSize(StringView devicePath);   // -1 when not a regular file
bool CreateDirectory(StringView devicePath);  // creates missing parents too; true if it exists
bool Remove(StringView devicePath);        // a file or an empty folder
bool Rename(StringView from, StringView to);

// Reads at most `maxBytes` from the start of a file; nullopt when it cannot be opened.
std::optional<std::vector<uint8_t>> ReadFile(StringView devicePath, size_t maxBytes = SIZE_MAX);
std::optional<std::vector<uint8_t>> ReadFile(const std::string& hostPath, size_t maxBytes = SIZE_MAX);

// Writes a temporary file in the same folder, flushes it to the disk and renames it over
// the target, so that a power cut leaves the old or the new file, never a broken one.
// The folder must exist. False (and the old file untouched) on any failure, with errno
// telling why.
bool WriteFileAtomic(StringView devicePath, const void* data, size_t size);
bool WriteFileAtomic(const std::string& hostPath, const void* data, size_t size);
// The same, handing `beforeRename` the temporary file's descriptor once all of it is written
// and flushed, just before the rename: what is learnt of the file there is of this save's
// file alone.
bool WriteFileAtomic(const std::string& hostPath, const void* data, size_t size,
                     const std::function<void(int fd)>& beforeRename);
// A save killed before its rename leaves its temporary file ("NAME.XXXXXX.tmp") behind.
// Removes those in a folder (regular files of this user only) and returns how many. Only
// while nothing else saves there: a live save's temporary file would go too.
int RemoveSaveTemporaries(StringView deviceFolder);
int RemoveSaveTemporaries(const std::string& hostFolder);

struct DirEntry {
    String name;
    bool isDirectory = false;  // a folder, or a link to one
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, UTC
    bool isLink = false;   // the entry itself is a symbolic link
    bool isExecutable = false;  // a regular file its owner may execute
};

// Entries of a folder whose names match `pattern`, sorted by name (case-insensitive),
// without "." and "..". Wildcards as on the device: '*' any run, '?' one character,
// matched case-insensitively; "*.*" matches every name, with or without a dot.
std::vector<DirEntry> List(StringView deviceFolder, StringView pattern = u"*.*");
bool MatchWildcard(StringView pattern, StringView name);

// The device path of where a path leads once every symbolic link on the way is followed;
// empty when it does not exist or lies outside the device root.
String ResolvedPath(StringView devicePath);

}  // namespace platform::fs
