/*
 * Turns a folder of text manifests into a skin package plus a folder of picture files, and also
 * reads key lists and the records of a package. BuildDefaultSkin takes the manifests in sorted
 * order; ParseDefaultSkinManifest splits each into lines, and ExpandSkinLine multiplies those
 * whose name holds a range. Expanded lines then go three ways: pictures under day/ or night/ are
 * gathered for the folder, other pictures and '@' files become package images, and the rest become
 * package text. Output is written only after every manifest has been accepted. Inner functions
 * return bare reasons, and their callers add line and file.
 */
#include "tools/mkskin/skin_default.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "core/byte_order.h"
#include "platform/base/fs.h"
#include "skin/skin_package.h"
#include "tools/mkskin/skin_package_writer.h"
#include "tools/mkskin/skin_picture.h"

using platform::String;
using platform::StringView;

namespace {

// Returns false so that callers can report and leave in one statement; error may be null when no
// reason is wanted.
bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

std::string Where(int line) { return "line " + std::to_string(line) + ": "; }

bool ParseLong(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    // The whole string must be used up, so "7x" is no number, while "-3" is.
    return end && *end == 0;
}

// Replaces the placeholders of an expanded line's value.
bool Substitute(const String& value, const String& word, long number, bool numeric, long index, String& out,
                std::string* error) {
    // Braces also enclose plain coordinates in values, so each '{' is judged on its own and copied
    // as it stands unless it opens a placeholder. With number 3, "{{n},0}" becomes "{3,0}": the
    // outer brace is copied, the inner one replaced.
    out.clear();
    size_t k = 0;
    while (k < value.size()) {
        const char16_t c = value[k];
        if (c != u'{') {
            out.push_back(c);
            ++k;
            continue;
        }
        const size_t close = value.find(u'}', k + 1);
        const String inner = close == String::npos ? String() : value.substr(k + 1, close - k - 1);
        // A placeholder has a closing brace, no comma and no further '{' inside, and mentions n or
        // i. "{10,20}" fails on the comma and stays a point.
        const bool placeholder = close != String::npos && inner.find(u',') == String::npos &&
                                 inner.find(u'{') == String::npos &&
                                 (inner.find(u'n') != String::npos || inner.find(u'i') != String::npos);
        if (!placeholder) {
            out.push_back(c);
            ++k;
            continue;
        }
        // In a word range "{n}" is the word itself. Other expressions may use only i there, since
        // a word has no value to calculate with.
        if (inner == u"n" && !numeric) {
            out += word;
        } else {
            if (!numeric && inner.find(u'n') != String::npos)
                return Fail(error, "{" + platform::Utf16ToUtf8(inner) + "}: n is a word here, not a number");
            long v = 0;
            if (!EvalPictureExpression(platform::Utf16ToUtf8(inner), number, index, v))
                return Fail(error, "cannot work out {" + platform::Utf16ToUtf8(inner) + "}");
            out += platform::FromAscii(std::to_string(v));
        }
        // Scanning resumes after the closing brace, so inserted text is not itself searched for
        // placeholders.
        k = close + 1;
    }
    return true;
}

// Keep in step with SkinValueHasKind: a kind added only here would load from a key list but match
// no value. The empty entry stands for a key listed without a kind.
const char* KnownKinds[] = {"", "img", "point", "rect", "color", "int", "text"};

bool ReadHostText(const std::string& path, std::string& out) {
    const std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(path);
    if (!bytes) return false;
    out.assign(bytes->begin(), bytes->end());
    // A byte order mark left in place would become part of the first line and hide a '#' or spoil
    // a name there.
    if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.erase(0, 3);
    return true;
}

// Lines of a text file, UTF-8 checked and trimmed, with their numbers; blank and '#' lines skipped.
bool TextLines(const std::string& text, std::vector<std::pair<int, String>>& out, std::string* error) {
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Skipped lines are counted too, so the numbers stay those of the source text.
        ++number;
        bool complete = true;
        String line = platform::Trim(platform::Utf8ToUtf16(raw, &complete));
        if (!complete) return Fail(error, Where(number) + "not UTF-8");
        if (line.empty() || line[0] == u'#') continue;
        out.emplace_back(number, std::move(line));
    }
    return true;
}

}  // namespace

// Appends to out and leaves earlier entries alone. A name without a range passes through
// unchanged, and then braces such as "{n}" in its value stay literal. After a failure out may
// already hold some lines of the range.
bool ExpandSkinLine(const DefaultSkinLine& line, std::vector<DefaultSkinLine>& out, std::string* error) {
    const size_t open = line.name.find(u'{');
    if (open == String::npos) {
        out.push_back(line);
        return true;
    }
    const size_t close = line.name.find(u'}', open);
    if (close == String::npos) return Fail(error, "a range in a name is not closed");
    if (line.name.find(u'{', close) != String::npos) return Fail(error, "a name holds one range at most");
    const String inner = line.name.substr(open + 1, close - open - 1);
    // The text around the range is kept for each line: "a{0..2}_x" gives "a0_x", "a1_x" and
    // "a2_x".
    const String head = line.name.substr(0, open), tail = line.name.substr(close + 1);
    std::vector<String> words;
    bool numeric = false;
    long first = 0, last = -1;
    const size_t dots = inner.find(u"..");
    if (dots != String::npos) {
        // Order is tested before the difference, and both ends are included: {0..71} makes 72
        // lines and {0..4096} the allowed 4097. Leading zeros do not survive, so {00..02} gives 0,
        // 1 and 2.
        if (!ParseLong(platform::Utf16ToUtf8(inner.substr(0, dots)), first) ||
            !ParseLong(platform::Utf16ToUtf8(inner.substr(dots + 2)), last) || last < first || last - first > 4096)
            return Fail(error, "a number range is {FIRST..LAST}, at most 4097 numbers");
        numeric = true;
    } else {
        size_t start = 0;
        for (;;) {
            const size_t bar = inner.find(u'|', start);
            // Words may be empty, so "{|b}" makes one name without an addition and one with "b".
            words.push_back(platform::Trim(inner.substr(start, bar == String::npos ? String::npos : bar - start)));
            if (bar == String::npos) break;
            start = bar + 1;
        }
        if (words.size() < 2) return Fail(error, "a word range is {a|b|...}");
    }
    const long count = numeric ? last - first + 1 : static_cast<long>(words.size());
    for (long k = 0; k < count; ++k) {
        const long number = numeric ? first + k : 0;
        const String word = numeric ? platform::FromAscii(std::to_string(number)) : words[static_cast<size_t>(k)];
        // The copy carries the area flag and line number over to each expanded line; only name and
        // value change.
        DefaultSkinLine item = line;
        item.name = head + word + tail;
        if (!Substitute(line.value, word, number, numeric, k, item.value, error)) return false;
        out.push_back(std::move(item));
    }
    return true;
}

bool ParseDefaultSkinManifest(const std::string& text, std::vector<DefaultSkinLine>& out, std::string* error) {
    std::vector<std::pair<int, String>> lines;
    if (!TextLines(text, lines, error)) return false;
    for (auto& [number, line] : lines) {
        // The first '=' splits the line, so a value may contain more of them but a name cannot.
        const size_t eq = line.find(u'=');
        if (eq == String::npos) return Fail(error, Where(number) + "no '=' between name and value");
        DefaultSkinLine item;
        item.line = number;
        item.name = platform::Trim(line.substr(0, eq));
        item.value = platform::Trim(line.substr(eq + 1));
        // The prefix needs its blank: "area X" marks X as an area, while "areaX" is an ordinary
        // name.
        if (item.name.rfind(u"area ", 0) == 0) {
            item.area = true;
            item.name = platform::Trim(item.name.substr(5));
        }
        if (item.name.empty()) return Fail(error, Where(number) + "an empty name");
        std::string reason;
        if (!ExpandSkinLine(item, out, &reason)) return Fail(error, Where(number) + reason);
    }
    return true;
}

// Checks and draws everything in memory first, then writes the package, then the folder pictures.
// On failure the summary may hold partial counts.
bool BuildDefaultSkin(const std::string& sourceFolder, const std::string& programFolder, DefaultSkinSummary& summary,
                      std::string* error) {
    namespace fs = std::filesystem;
    summary = {};
    std::vector<std::string> manifests;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(sourceFolder, ec))
        if (e.path().extension() == ".manifest") manifests.push_back(e.path().string());
    // A folder that cannot be opened gives an empty loop, so the error is checked after it, before
    // the test for no manifests.
    if (ec) return Fail(error, "cannot read the folder " + sourceFolder);
    if (manifests.empty()) return Fail(error, "no .manifest file in " + sourceFolder);
    // Directory order is unspecified; sorting makes the record order, and which of two duplicates
    // counts as first, repeatable.
    std::sort(manifests.begin(), manifests.end());

    SkinPackageWriter writer;
    std::map<String, std::pair<PictureSpec, std::string>> files;  // skin-folder path -> picture, origin
    // Keyed by index key rather than name, because two different names can share a key and must be
    // refused as well as plain repeats.
    std::map<uint32_t, std::pair<String, std::string>> origins;   // index key -> name, "FILE line N"
    for (const std::string& path : manifests) {
        const std::string file = fs::path(path).filename().string();
        std::string text, reason;
        if (!ReadHostText(path, text)) return Fail(error, "cannot read " + path);
        std::vector<DefaultSkinLine> lines;
        if (!ParseDefaultSkinManifest(text, lines, &reason)) return Fail(error, file + " " + reason);
        for (const DefaultSkinLine& item : lines) {
            const std::string at = file + " " + Where(item.line);
            const std::string name8 = platform::Utf16ToUtf8(item.name);
            // A picture written into the skin folder rather than the package.
            if (item.name.rfind(u"day/", 0) == 0 || item.name.rfind(u"night/", 0) == 0) {
                PictureSpec spec;
                if (!ParsePictureSpec(item.value, spec, &reason)) return Fail(error, at + reason);
                // The name is later appended to the skin folder's path, where "day/../../x" would
                // lead out of it.
                if (item.name.find(u"..") != String::npos || item.name.find(u'\\') != String::npos)
                    return Fail(error, at + "a skin-folder file name stays inside its folder");
                // emplace keeps an existing entry and reports false, which is how a repeated path
                // shows.
                if (!files.emplace(item.name, std::make_pair(spec, at)).second)
                    return Fail(error, at + "the file " + name8 + " is given twice");
                continue;
            }
            // Claims a name's index key before its record is added. The same name twice and two
            // names under one key get different messages, both naming the earlier place.
            auto remember = [&](StringView name) -> bool {
                const uint32_t key = GetSkinIndexKey(name);
                const auto taken = origins.find(key);
                const std::string quoted = "\"" + platform::Utf16ToUtf8(name) + "\"";
                if (taken != origins.end() && taken->second.first == name)
                    return Fail(error, at + quoted + " is given twice (first in " + taken->second.second + ")");
                if (taken != origins.end())
                    return Fail(error, at + quoted + " collides with the name \"" +
                                           platform::Utf16ToUtf8(taken->second.first) + "\" of " +
                                           taken->second.second + " (index key " + std::to_string(key) + ")");
                origins[key] = {String(name), file + " line " + std::to_string(item.line)};
                return true;
            };
            if (LooksLikePicture(item.value)) {
                PictureSpec spec;
                if (!ParsePictureSpec(item.value, spec, &reason)) return Fail(error, at + reason);
                const int type = PictureTypeCode(spec.format);
                // A button becomes two records and its bare name none: "ok" gives "ok_正常" drawn
                // normally and "ok_按下" drawn pressed. Each name claims its own index key.
                const int variants = spec.button ? 2 : 1;
                for (int v = 0; v < variants; ++v) {
                    const String name = spec.button ? item.name + (v ? u"_按下" : u"_正常") : item.name;
                    if (!remember(name)) return false;
                    std::vector<uint8_t> bytes = EncodePicture(DrawPicture(spec, v == 1), spec.format);
                    if (!writer.AddImage(name, type, std::move(bytes), &reason)) return Fail(error, at + reason);
                    ++summary.images;
                }
                continue;
            }
            if (!remember(item.name)) return false;
            if (!item.value.empty() && item.value[0] == u'@') {
                const std::string image = platform::Utf16ToUtf8(platform::Trim(item.value.substr(1)));
                // Image paths are relative to the manifest folder unless they begin with '/'.
                const std::string host = !image.empty() && image[0] == '/' ? image : sourceFolder + "/" + image;
                const int type = SkinImageTypeOfFile(platform::Utf8ToUtf16(host));
                std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(host);
                // A negative type means the file name gives no usable image type; it shares the
                // message with an unreadable file.
                if (type < 0 || !bytes) return Fail(error, at + "cannot read the image " + host);
                if (!writer.AddImage(item.name, type, std::move(*bytes), &reason)) return Fail(error, at + reason);
                ++summary.images;
                continue;
            }
            int f[4];
            // Height is the fourth number minus the second: {0,10,200,120} is 110 high and
            // refused, while exactly 100 passes. Lines marked "area" skip the test.
            if (!item.area && ScanSkinValue(item.value, "{%d,%d,%d,%d}", f, 4) == 4 && f[3] - f[1] > 100)
                return Fail(error, at + name8 + " is a label " + std::to_string(f[3] - f[1]) +
                                       " pixels high, more than 100 (write \"area " + name8 +
                                       "\" for a rectangle that is no label)");
            if (item.name == u"主_方向_个数") {
                int n = 0;
                // Converting the number back and comparing refuses other spellings of a valid
                // count, such as "036".
                if (ScanSkinValue(item.value, "%d", &n, 1) != 1 || n < 1 || n > 360 ||
                    platform::FromAscii(std::to_string(n)) != item.value)
                    return Fail(error, at + "主_方向_个数 is a whole number 1 to 360");
            }
            if (!writer.AddText(item.name, item.value, &reason)) return Fail(error, at + reason);
        }
    }

    // create_directories also returns false when the folder already exists, so only false together
    // with an error code is a failure. The calls below use the same test.
    if (!fs::create_directories(programFolder, ec) && ec) return Fail(error, "cannot make " + programFolder);
    const std::string package = programFolder + "/RES_800x480.lds";
    std::string reason;
    if (!writer.WriteFile(package, &reason)) return Fail(error, reason);
    summary.items = writer.Size();
    const std::string skinFolder = programFolder + "/RES_800x480";
    for (const char* sub : {"/day", "/night"})
        if (!fs::create_directories(skinFolder + sub, ec) && ec) return Fail(error, "cannot make " + skinFolder + sub);
    for (const auto& [name, picture] : files) {
        const std::string host = skinFolder + "/" + platform::Utf16ToUtf8(name);
        // Names may hold further subfolders, as in "day/icons/a.png", so each file's parent folder
        // is made first.
        if (!fs::create_directories(fs::path(host).parent_path(), ec) && ec)
            return Fail(error, picture.second + "cannot make the folder of " + host);
        // Folder pictures are always drawn unpressed, so even a button description gives one file
        // here.
        const std::vector<uint8_t> bytes = EncodePicture(DrawPicture(picture.first, false), picture.first.format);
        if (!platform::fs::WriteFileAtomic(host, bytes.data(), bytes.size()))
            return Fail(error, picture.second + "cannot write " + host);
        ++summary.files;
    }
    return true;
}

// Appends to out without clearing it. The name ends at the first blank, so neither a key nor the
// range inside it may contain one.
bool LoadSkinKeyList(const std::string& hostPath, std::vector<SkinKeyNeed>& out, std::string* error) {
    std::string text;
    if (!ReadHostText(hostPath, text)) return Fail(error, "cannot read " + hostPath);
    std::vector<std::pair<int, String>> lines;
    if (!TextLines(text, lines, error)) return false;
    for (auto& [number, line] : lines) {
        DefaultSkinLine item;
        item.line = number;
        size_t blank = 0;
        while (blank < line.size() && !platform::IsBlank(line[blank])) ++blank;
        item.name = line.substr(0, blank);
        const std::string kind = platform::Utf16ToUtf8(platform::Trim(line.substr(blank)));
        if (std::find(std::begin(KnownKinds), std::end(KnownKinds), kind) == std::end(KnownKinds))
            return Fail(error, Where(number) + "unknown kind " + kind);
        std::vector<DefaultSkinLine> expanded;
        std::string reason;
        if (!ExpandSkinLine(item, expanded, &reason)) return Fail(error, Where(number) + reason);
        // Each name from a range gets the kind and line of its source: "a{0..2} int" adds three
        // needs.
        for (const DefaultSkinLine& e : expanded) out.push_back({e.name, kind, number});
    }
    return true;
}

// The package starts with a 32-bit little-endian record count, followed by records of fixed size.
// Two records with the same name leave only the later value in the map.
bool ReadSkinPackageItems(const std::vector<uint8_t>& package, std::map<String, String>& out, std::string* error) {
    out.clear();
    if (package.size() < 4) return Fail(error, "no record count");
    const uint32_t count = ReadLe32(package.data());
    // The sum is done in 64 bits so that a large count cannot wrap round and appear to fit.
    if (count > kMaxSkinRecords || 4 + uint64_t(count) * kSkinRecordSize > package.size())
        return Fail(error, "the record table does not fit the file");
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* record = package.data() + 4 + size_t(k) * kSkinRecordSize;
        // One 16-bit key at the start of the record unscrambles both its name and its value.
        const uint16_t key = ReadLe16(record);
        out[DescrambleSkinString(record + kSkinNameOffset, key)] = DescrambleSkinString(record + kSkinValueOffset, key);
    }
    return true;
}

// Each form is matched by scanning and comparing the count of numbers read with the count the kind
// needs. An empty kind or "text" accepts any value, and an unknown kind accepts none.
bool SkinValueHasKind(StringView value, const std::string& kind) {
    int f[4];
    if (kind.empty() || kind == "text") return true;
    // The type is looked at only once all three numbers were read, so f[0] is set by then.
    if (kind == "img") return ScanSkinValue(value, "%d|%d|%d", f, 3) == 3 && IsSkinImageType(f[0]);
    if (kind == "point") return ScanSkinValue(value, "{%d,%d}", f, 2) == 2;
    if (kind == "rect") return ScanSkinValue(value, "{%d,%d,%d,%d}", f, 4) == 4;
    if (kind == "color") return ScanSkinValue(value, "{%d,%d,%d}", f, 3) == 3;
    if (kind == "int") return ScanSkinValue(value, "%d", f, 1) == 1;
    return false;
}
