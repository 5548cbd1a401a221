/*
 * Records active drivers as subkeys of one machine-wide registry key, each with a Name value such
 * as "COM3:". CGpsManager writes and deletes the entries, and CGpsPortProbe::FindFreePortNumber
 * compares the listed names with its own, so both must use the same spelling, colon included.
 */
#include "gps/gps_services.h"

#include "platform/base/registry.h"

namespace {

const char16_t kActiveKey[] = u"Drivers\\Active";

}  // namespace

bool SetActiveDriverName(platform::StringView subkey, platform::StringView name) {
    platform::RegistryKey key;
    return key.Create(platform::RegistryHive::LocalMachine, platform::String(kActiveKey) + u"\\" + platform::String(subkey)) &&
           key.SetString(u"Name", name);
}

bool DeleteActiveDriverKey(platform::StringView subkey) {
    return platform::DeleteRegistryTree(platform::RegistryHive::LocalMachine,
                                        platform::String(kActiveKey) + u"\\" + platform::String(subkey));
}

std::vector<platform::String> ActiveDriverNames() {
    std::vector<platform::String> names;
    platform::RegistryKey active;
    // An empty list can mean no drivers or a key that would not open.
    if (!active.Open(platform::RegistryHive::LocalMachine, kActiveKey)) return names;
    for (const platform::String& sub : active.SubKeyNames()) {
        platform::RegistryKey key;
        platform::String name;
        // Subkeys without a readable Name are left out.
        if (key.Open(platform::RegistryHive::LocalMachine, platform::String(kActiveKey) + u"\\" + sub) &&
            key.QueryString(u"Name", name))
            names.push_back(name);
    }
    return names;
}
