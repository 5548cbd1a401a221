// The registry: keys with DWORD and string values under two hives, the current user's and
// the machine's. Kept in one text file, by default registry.txt in the program folder,
// parsed once and kept in memory, read again when the file changed on disk and while its
// last change is within the file system's time step (up to 2 s on a memory card), and
// rewritten atomically on each change. Key and value names are matched without regard to
// case and keep the case they were created with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/text.h"

namespace platform {

enum class RegistryHive { CurrentUser, LocalMachine };

// Points the store at another file (tests); an empty path restores the default.
void SetRegistryFile(const std::string& hostPath);
std::string RegistryFile();

// An open key. Paths are backslash-separated below the hive ("Drivers\Active\12");
// the empty path is the hive itself.
class RegistryKey {
public:
    RegistryKey() = default;

    // Opens an existing key; false when it does not exist.
    bool Open(RegistryHive hive, StringView path);
    // Opens a key, creating it and its missing parents; false when the store cannot be
    // written.
    bool Create(RegistryHive hive, StringView path);
    bool IsOpen() const { return m_open; }
    void Close() { m_open = false; }

    // False when the key is not open or no longer exists, or the store cannot be written.
    bool SetDword(StringView name, uint32_t value);
    bool SetString(StringView name, StringView value);
    bool DeleteValue(StringView name);
    // False when the value is missing or of the other type.
    bool QueryDword(StringView name, uint32_t& value) const;
    // Also false when the value's size, (length + 1) x 2 bytes, is above `maxBytes`.
    bool QueryString(StringView name, String& value, size_t maxBytes = SIZE_MAX) const;

    std::vector<String> SubKeyNames() const;
    std::vector<String> ValueNames() const;

private:
    String m_path;  // the full path, starting with the hive's name
    bool m_open = false;
};

// Deletes a key that has no sub-keys; false when it has some or does not exist.
bool DeleteRegistryKey(RegistryHive hive, StringView path);
// Deletes a key with everything below it; false when it does not exist.
bool DeleteRegistryTree(RegistryHive hive, StringView path);

}  // namespace platform
