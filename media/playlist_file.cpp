/*
 * Converts a playlist and its play state to and from a little-endian byte image. Writing appends
 * fields to a vector; reading moves an offset through the bytes and checks what is left before it
 * goes on. The state and index have a fixed place at the front, so StorePlayState can rewrite them
 * without rebuilding the rest.
 */
#include "media/playlist_file.h"

#include <string_view>

#include "core/byte_order.h"

// The low byte of 0xFFFE goes first, so "ab" becomes FF FE FF 02 61 00 62 00, and a length of 300
// is written FF 2C 01. A length of 0xFFFE needs the u32 form, because as a u16 it would read as
// the flag.
void AppendArchiveString(std::vector<uint8_t>& out, platform::StringView text) {
    out.push_back(0xFF);
    AppendLe16(out, 0xFFFE);
    const size_t length = text.size();
    if (length < 0xFF) {
        out.push_back(static_cast<uint8_t>(length));
    } else if (length < 0xFFFE) {
        out.push_back(0xFF);
        AppendLe16(out, static_cast<uint16_t>(length));
    } else {
        out.push_back(0xFF);
        AppendLe16(out, 0xFFFF);
        AppendLe32(out, static_cast<uint32_t>(length));
    }
    for (char16_t unit : text) AppendLe16(out, static_cast<uint16_t>(unit));
}

namespace {

// The length field: a byte, else FF and a u16, else FF FF FF and a u32. `flag` is set
// when the u16 is the Unicode flag FFFE, which a second length field follows.
bool ReadLength(const uint8_t* data, size_t size, size_t& at, uint64_t& length, bool& flag) {
    // Needs at <= size, or the unsigned subtraction would wrap.
    flag = false;
    if (size - at < 1) return false;
    const uint8_t b = data[at];
    if (b < 0xFF) {
        length = b;
        at += 1;
        return true;
    }
    if (size - at < 3) return false;
    const uint16_t w = ReadLe16(data + at + 1);
    if (w == 0xFFFE) {
        flag = true;
        at += 3;
        return true;
    }
    if (w < 0xFFFF) {
        length = w;
        at += 3;
        return true;
    }
    if (size - at < 7) return false;
    length = ReadLe32(data + at + 3);
    at += 7;
    return true;
}

}  // namespace

bool ReadArchiveString(const uint8_t* data, size_t size, size_t& at, platform::String& text) {
    size_t p = at;
    if (p > size) return false;
    uint64_t length = 0;
    bool flag = false;
    if (!ReadLength(data, size, p, length, flag)) return false;
    bool wide = false;
    if (flag) {
        wide = true;
        // The real length follows the flag; a second flag in its place is refused.
        if (!ReadLength(data, size, p, length, flag) || flag) return false;
    }
    // Doubled in 64 bits, as 0x80000000 units would wrap to 0 in 32. The bound is tested before
    // text is resized, so a false length allocates nothing.
    const uint64_t bytes = wide ? length * 2 : length;
    if (bytes > size - p) return false;
    if (wide) {
        text.resize(static_cast<size_t>(length));
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(ReadLe16(data + p + 2 * i));
    } else {
        text = platform::GbkToUtf16(std::string_view(reinterpret_cast<const char*>(data + p), static_cast<size_t>(bytes)));
    }
    at = p + static_cast<size_t>(bytes);
    return true;
}

std::vector<uint8_t> BuildPlaylistFile(const PLAYLIST_FILE& file) {
    std::vector<uint8_t> out;
    AppendLe32(out, file.dwState);
    AppendLe32(out, file.dwIndex);
    AppendArchiveString(out, file.strFolder);
    AppendLe32(out, static_cast<uint32_t>(file.arrPaths.size()));
    for (const platform::String& path : file.arrPaths) AppendArchiveString(out, path);
    return out;
}

bool ParsePlaylistFile(const uint8_t* data, size_t size, PLAYLIST_FILE& file) {
    // Filled apart from file, so a failure leaves the caller's copy as it was.
    PLAYLIST_FILE read;
    if (size < kPlayStateSize) return false;
    read.dwState = ReadLe32(data);
    read.dwIndex = ReadLe32(data + 4);
    size_t at = kPlayStateSize;
    if (!ReadArchiveString(data, size, at, read.strFolder) || size - at < 4) return false;
    const uint32_t count = ReadLe32(data + at);
    at += 4;
    platform::String path;
    // A cut-off path ends the loop without an error: with a count of 5 and three whole paths,
    // three are kept and the result is true.
    for (uint32_t i = 0; i < count && ReadArchiveString(data, size, at, path); ++i) read.arrPaths.push_back(path);
    file = std::move(read);
    return true;
}

void StorePlayState(uint8_t* bytes, uint32_t state, uint32_t index) {
    WriteLe32(bytes, state);
    WriteLe32(bytes + 4, index);
}
