/*
 * Reads the settings file into one lower-cased text shared under a lock, and picks values out of
 * such texts. Loading goes from raw GBK bytes through the conversion library to UTF-16, and the
 * result stays cached until a reload is asked for. Callers then pass the text to the key lookup
 * and, for numbers, pass the value found to the integer parser; both keep no state.
 */
#include "core/settings_text.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "core/files.h"
#include "core/stored_names.h"
#include "platform/base/fs.h"
#include "platform/base/library.h"

namespace lib = platform::library;

// "ucs-2" output is used directly as the program's UTF-16 text.
static_assert(std::endian::native == std::endian::little);

size_t ConvertEncoding(const char* from, const char* to, const void* in, size_t inLength, void* out,
                       size_t outSize) {
    // Cleared ahead of the checks, so that each early return also leaves zeros.
    if (out && outSize > 0) std::memset(out, 0, outSize);
    if (!from || !to || !out) return 0;
    lib::Handle library = lib::Load(lib::kTextConversionLibrary);
    if (!library) return 0;
    auto open = reinterpret_cast<lib::IconvOpenFn>(lib::Find(library, "iconv_open"));
    auto convert = reinterpret_cast<lib::IconvFn>(lib::Find(library, "iconv"));
    auto close = reinterpret_cast<lib::IconvCloseFn>(lib::Find(library, "iconv_close"));
    void* handle = open && convert && close ? open(to, from) : nullptr;
    if (!handle) {
        lib::Release(library);
        return 0;
    }
    char* inPtr = const_cast<char*>(static_cast<const char*>(in));
    size_t inLeft = in ? inLength : 0;
    char* outPtr = static_cast<char*>(out);
    size_t outLeft = outSize;
    errno = 0;
    size_t result = convert(handle, &inPtr, &inLeft, &outPtr, &outLeft);
    // Taken at once, since closing the handle and releasing the library may change errno.
    const int error = errno;
    if (result == static_cast<size_t>(-1)) {
        // An incomplete character at the very end: what came before it stands.
        if (error != EINVAL) std::memset(out, 0, outSize);
        // The library's error value is turned into 0, so a return of 0 does not tell success from
        // failure.
        result = 0;
    }
    close(handle);
    lib::Release(library);
    return result;
}

size_t GbkToUnicode(const void* bytes, size_t length, void* out, size_t outSize) {
    return ConvertEncoding("gbk", "ucs-2", bytes, length, out, outSize);
}

size_t UnicodeToGbk(const void* text, size_t lengthInBytes, void* out, size_t outSize) {
    return ConvertEncoding("ucs-2", "gbk", text, lengthInBytes, out, outSize);
}

namespace {

constexpr size_t kSettingsBytes = 2000;

std::mutex g_settingsLock;
platform::String g_settingsText;

}  // namespace

platform::String LoadSettingsText(int reload) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    if (reload == 1) g_settingsText.clear();
    // Emptiness is the only mark of "not loaded", so an empty file is read again at each call.
    if (g_settingsText.empty()) {
        const platform::String path = GetAppPath() + DecodeHiddenString(kNameSettingsText);
        if (std::optional<std::vector<uint8_t>> data = platform::fs::ReadFile(path, kSettingsBytes)) {
            uint8_t bytes[kSettingsBytes] = {};
            if (!data->empty()) std::memcpy(bytes, data->data(), data->size());
            // A GBK character never gives more UTF-16 units than it has bytes, so 2000 units are
            // enough; the extra one stays zero.
            std::vector<char16_t> wide(kSettingsBytes + 1, 0);
            GbkToUnicode(bytes, data->size(), wide.data(), kSettingsBytes * 2);
            const size_t length = platform::BoundedLength(wide.data(), kSettingsBytes);
            // The lookup compares characters as they are, so keys must be given in lower case.
            g_settingsText = platform::ToLower(platform::StringView(wide.data(), length));
        }
    }
    return g_settingsText;
}

platform::String GetKeyValue(platform::StringView text, platform::StringView key) {
    if (key.empty()) return {};
    const size_t at = text.find(key);
    if (at == platform::StringView::npos) return {};
    // Searching from at + 1, not from behind the key, lets a key bring its own '=': "a=" in "a=5"
    // is found at 0, the '=' at 1, and the value is "5".
    const size_t eq = text.find(u'=', at + 1);
    if (eq == platform::StringView::npos) return {};
    const size_t end = text.find(u'\n', eq + 1);
    const platform::StringView value =
        text.substr(eq + 1, end == platform::StringView::npos ? platform::StringView::npos : end - eq - 1);
    return platform::Trim(value);
}

int ParseLeadingInt(platform::StringView text) {
    size_t i = 0;
    while (i < text.size() && platform::IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i] - u'0');
        // Checked after each digit, so v cannot overflow however long the number is. "-2147483648"
        // also leaves here, with INT32_MIN being its exact value.
        if (v > 0x7FFFFFFF) return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int>(negative ? -v : v);
}
