// config.ini read from the program folder and its key lookups, and the GBK conversions.
#include "core/settings_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::WriteProgramFile("config.ini", data, size);
    const platform::String text = LoadSettingsText(1);
    for (const char16_t* key : {u"skin_path", u"auto_select_ui", u"sound", u"x", u"", u"="}) {
        const platform::String value = GetKeyValue(text, key);
        ParseLeadingInt(value);
    }
    // The text itself as a key of itself (odd keys: long, with separators).
    GetKeyValue(text, text.substr(0, std::min<size_t>(text.size(), 40)));
    char16_t wide[512];
    GbkToUnicode(data, size, wide, sizeof wide);
    uint8_t narrow[512];
    UnicodeToGbk(data, size & ~size_t(1), narrow, sizeof narrow);
    return 0;
}
