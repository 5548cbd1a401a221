// Libraries loaded by name at run time, and their entries looked up by name. A name is
// first looked up among the in-process stand-ins (libraries the program offers itself,
// which tests may replace), then loaded with dlopen: from the program folder when the
// name has no '/', else as given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/text.h"

namespace platform::library {

struct Library;
using Handle = Library*;  // null: not loaded

Handle Load(StringView name);
// The entry's address; null when the library has no such entry.
void* Find(Handle library, const char* entry);
void Release(Handle library);

// Stand-ins. Names match without regard to case. Setting a stand-in replaces the earlier
// one of that name; an empty entry list removes it, so that the name is not found.
using Entries = std::vector<std::pair<std::string, void*>>;
void SetStandIn(StringView name, Entries entries);
// Restores the built-in stand-ins and clears the counts.
void ResetStandIns();
// How often a stand-in was loaded since the last reset, and how many loads are not yet
// released.
int StandInLoads(StringView name);
int StandInHandlesOpen(StringView name);

// The text-conversion library: iconv_open (to, from) giving a handle or null, iconv over
// the four buffer pointers and lengths giving the count of irreversible conversions or
// (size_t)-1 with errno set, iconv_close. "gbk" and "ucs-2" (UTF-16 little-endian, no
// byte-order mark) are among its encodings.
inline constexpr char16_t kTextConversionLibrary[] = u"strconv_wce.dll";
using IconvOpenFn = void* (*)(const char* to, const char* from);
using IconvFn = size_t (*)(void* handle, char** in, size_t* inLeft, char** out, size_t* outLeft);
using IconvCloseFn = int (*)(void* handle);

}  // namespace platform::library
