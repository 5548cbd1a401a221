// The text form of a warning-point database: header settings on '#' lines, then a CSV of
// the points in the record's own units.
//
//   # mask 0x1a2b3c4d
//   # version 0001
//   # form scrambled
//   kind,heading,type,lat,lon,lat_offset,lon_offset
//   1,45,16,3990012,11640034,-120,35
//
// Known '#' keys: mask, version, form (plain or scrambled), extra16, extra32; any other
// '#' line is a comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "warning/db_record.h"

inline constexpr char kPointsCsvHeader[] = "kind,heading,type,lat,lon,lat_offset,lon_offset";

struct PointsCsv {
    std::optional<uint32_t> mask;
    std::optional<std::string> version;
    std::optional<bool> plain;
    std::optional<uint16_t> extra16;
    std::optional<uint32_t> extra32;
    std::vector<DB_RECORD> records;
};

// Parses the text of file `name`; on failure `error` names the line and what is wrong.
bool ParsePointsCsv(std::string_view text, const std::string& name, PointsCsv& out, std::string& error);

// The text of a database: its header settings, informational count and CRC, and points.
std::string FormatPointsCsv(const DB_HEADER& header, bool plain, const std::vector<DB_RECORD>& records);

// A mask word: up to 8 hexadecimal digits, with or without "0x".
bool ParseHexWord(std::string_view text, uint32_t& value);
// A data version: at most 4 printable ASCII characters without blanks.
bool IsValidVersion(std::string_view text);
