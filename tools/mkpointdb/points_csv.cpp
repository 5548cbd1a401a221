/*
 * Converts warning points between a commented CSV text and DB_RECORD values with their header
 * settings. Parsing goes through the text once: '#' lines go to ParseSetting, the first other
 * non-blank line must be the column header, and later lines go through SplitFields and ParsePoint
 * into the record list. The helpers report a bare problem text, and ParsePointsCsv puts the file
 * name and line number in front. Formatting writes the same keys and columns in the order the
 * parser expects.
 */
#include "points_csv.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/base/text.h"

namespace {

// Carriage return counts as a blank, so files with CRLF line ends parse the same as LF ones.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseInteger(std::string_view text, int64_t& value) {
    // from_chars takes a minus sign but no plus, so a leading '+' is dropped here: "+35" reads as
    // 35.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text, as in "12x", and ec refuses numbers too large for 64
    // bits.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Empty fields are kept, so "1,,3" gives three fields and a trailing comma adds an empty last one;
// quotes have no special meaning. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        size_t comma = line.find(',');
        fields.push_back(TrimBlanks(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

struct FieldRule {
    const char* name;
    int64_t min, max;
};

// The columns in order, with the range each field of DB_RECORD can hold.
constexpr FieldRule kColumns[] = {
    {"kind", 0, 1},
    {"heading", 0, 179},
    {"type", 0, 255},
    {"lat", -9000000, 9000000},
    {"lon", -18000000, 18000000},
    {"lat_offset", -32768, 32767},
    {"lon_offset", -32768, 32767},
};

std::string Where(const std::string& name, size_t line) { return name + ":" + std::to_string(line) + ": "; }

// Unknown keys succeed and change nothing, which is how ordinary remarks pass. A repeated key
// overwrites the earlier value.
bool ParseSetting(std::string_view key, std::string_view value, PointsCsv& out, std::string& problem) {
    uint32_t word = 0;
    if (key == "mask") {
        if (!ParseHexWord(value, word)) return problem = "bad mask '" + std::string(value) + "'", false;
        out.mask = word;
    } else if (key == "version") {
        if (!IsValidVersion(value))
            return problem = "bad version '" + std::string(value) + "' (at most 4 printable characters)", false;
        out.version = std::string(value);
    } else if (key == "form") {
        if (value != "plain" && value != "scrambled")
            return problem = "bad form '" + std::string(value) + "' (plain or scrambled)", false;
        out.plain = value == "plain";
    } else if (key == "extra16") {
        // ParseHexWord lets 32 bits through, so the 16-bit limit is checked before the cast:
        // 0x10000 is refused.
        if (!ParseHexWord(value, word) || word > 0xFFFF)
            return problem = "bad extra16 '" + std::string(value) + "'", false;
        out.extra16 = static_cast<uint16_t>(word);
    } else if (key == "extra32") {
        if (!ParseHexWord(value, word)) return problem = "bad extra32 '" + std::string(value) + "'", false;
        out.extra32 = word;
    }
    return true;
}

bool ParsePoint(std::string_view line, DB_RECORD& record, std::string& problem) {
    std::vector<std::string_view> fields = SplitFields(line);
    // This count check keeps the loop inside both v and kColumns.
    if (fields.size() != std::size(kColumns)) {
        problem = "expected " + std::to_string(std::size(kColumns)) + " fields, found " + std::to_string(fields.size());
        return false;
    }
    int64_t v[std::size(kColumns)];
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldRule& rule = kColumns[i];
        if (!ParseInteger(fields[i], v[i])) {
            problem = std::string(rule.name) + " '" + std::string(fields[i]) + "' is not an integer";
            return false;
        }
        // Bounds are inclusive and tested in 64 bits before narrowing, so the casts below lose
        // nothing; heading 180 gives "heading 180 outside 0..179".
        if (v[i] < rule.min || v[i] > rule.max) {
            problem = std::string(rule.name) + " " + std::to_string(v[i]) + " outside " + std::to_string(rule.min) +
                      ".." + std::to_string(rule.max);
            return false;
        }
    }
    record = {};
    record.byKind = static_cast<uint8_t>(v[0]);
    record.byHeading = static_cast<uint8_t>(v[1]);
    record.byType = static_cast<uint8_t>(v[2]);
    record.nLatitude = static_cast<int32_t>(v[3]);
    record.nLongitude = static_cast<int32_t>(v[4]);
    record.nLatOffset = static_cast<int16_t>(v[5]);
    record.nLonOffset = static_cast<int16_t>(v[6]);
    return true;
}

}  // namespace

// A lone "0x" keeps its prefix and fails at the 'x'. Eight digits always fit 32 bits; nine are
// refused even with leading zeros. The value may change on failure, as "12g" stores 0x12 first.
bool ParseHexWord(std::string_view text, uint32_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

bool IsValidVersion(std::string_view text) {
    if (text.size() > kDbVersionSize) return false;
    // Bytes above 0x7E fail whether char is signed or not, being either negative or too large. An
    // empty text passes.
    for (char c : text)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

bool ParsePointsCsv(std::string_view text, const std::string& name, PointsCsv& out, std::string& error) {
    out = {};
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    bool headerSeen = false;
    size_t lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank lines are skipped, so messages match the numbers an editor shows.
        ++lineNumber;
        size_t eol = text.find('\n');
        std::string_view line = TrimBlanks(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty()) continue;

        std::string problem;
        if (line.front() == '#') {
            std::string_view rest = TrimBlanks(line.substr(1));
            size_t blank = rest.find_first_of(" \t");
            std::string_view key = rest.substr(0, blank);
            std::string_view value = blank == std::string_view::npos ? std::string_view() : TrimBlanks(rest.substr(blank));
            if (!ParseSetting(key, value, out, problem)) return error = Where(name, lineNumber) + problem, false;
            continue;
        }
        if (!headerSeen) {
            if (line != kPointsCsvHeader)
                return error = Where(name, lineNumber) + "expected the header line " + kPointsCsvHeader, false;
            headerSeen = true;
            continue;
        }
        DB_RECORD record;
        if (!ParsePoint(line, record, problem)) return error = Where(name, lineNumber) + problem, false;
        out.records.push_back(record);
    }
    // A header with no points below it is accepted and leaves records empty.
    if (!headerSeen) return error = name + ": no header line " + kPointsCsvHeader, false;
    return true;
}

std::string FormatPointsCsv(const DB_HEADER& header, bool plain, const std::vector<DB_RECORD>& records) {
    // byVersion has no terminator when all its bytes are used, so strnlen bounds the read.
    std::string version(reinterpret_cast<const char*>(header.byVersion),
                        strnlen(reinterpret_cast<const char*>(header.byVersion), kDbVersionSize));
    std::string text;
    text += platform::Format8("# mask 0x%08x\n", header.dwMask);
    text += "# version " + version + "\n";
    text += plain ? "# form plain\n" : "# form scrambled\n";
    text += platform::Format8("# extra16 0x%04x\n", header.wExtra16);
    text += platform::Format8("# extra32 0x%08x\n", header.dwExtra32);
    // count and crc are no keys of ParseSetting, so reading this text back skips them as remarks.
    text += platform::Format8("# count %u\n", header.dwCount);
    text += platform::Format8("# crc 0x%04x\n", header.wCrc);
    text += kPointsCsvHeader;
    text += '\n';
    for (const DB_RECORD& r : records)
        text += platform::Format8("%d,%d,%d,%d,%d,%d,%d\n", r.byKind, r.byHeading, r.byType, r.nLatitude, r.nLongitude,
                                  r.nLatOffset, r.nLonOffset);
    return text;
}
