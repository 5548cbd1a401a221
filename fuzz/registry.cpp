// registry.txt read by the registry layer: keys opened, values listed and queried, and
// one value set (the file rewritten from what was read).
#include "fuzz_support.h"
#include "platform/base/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::WriteProgramFile("registry.txt", data, size);
    platform::SetRegistryFile(fuzz::ProgramFile("registry.txt"));
    for (const char16_t* path : {u"Software\\QUINTAR_VKR", u"QUINTAR_VKR", u"Drivers\\Active\\60001", u"", u"a\\b"}) {
        for (platform::RegistryHive hive : {platform::RegistryHive::CurrentUser, platform::RegistryHive::LocalMachine}) {
            platform::RegistryKey key;
            if (!key.Open(hive, path)) continue;
            for (const platform::String& name : key.ValueNames()) {
                uint32_t dword;
                key.QueryDword(name, dword);
                platform::String text;
                key.QueryString(name, text);
                key.QueryString(name, text, 7);
            }
            key.SubKeyNames();
        }
    }
    platform::RegistryKey key;
    if (key.Create(platform::RegistryHive::CurrentUser, u"QUINTAR_VKR")) key.SetDword(u"lrc_on", 1);
    return 0;
}
