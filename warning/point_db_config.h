// What the program and the database tools agree on outside the file itself: the format's
// signature, the file names in the program folder and the scrambling key setting.
#pragma once

#include <string_view>

#include "platform/base/text.h"
#include "warning/db_record.h"
#include "warning/point_codec.h"

// The signature every database file carries (a format marker, not a key).
extern const uint8_t kDbSignature[kDbSignatureSize];

// The key part built into the format; the setting below replaces it when present.
extern const DbKeyPart kDefaultDbKeyPart;

// The setting holding the key part: a string value of 26 hexadecimal digits under the
// program's registry key of the current user.
inline constexpr char16_t kDbKeySetting[] = u"pointdb_key";

// The database with scrambled records, preferred when present, and the one with plain
// records; both in the program folder.
platform::String PointDbScrambledName();
platform::String PointDbPlainName();

// 26 hexadecimal digits (either case) -> key part; false for anything else.
bool ParseDbKeyPart(std::string_view text, DbKeyPart& key);

// The key part in force: the setting when it is present and well formed, else the default.
DbKeyPart LoadDbKeyPart();
