// The core services the GPS input uses (program folder, stored names, exit log, key=value
// lookup, the machine's registry keys), each behind one function.
#pragma once

#include <vector>

#include "platform/text.h"

// The program folder as a device path ending in '\'.
platform::String GpsProgramFolder();
// The simulation track's file name (kept stored enciphered).
platform::String GpsSimulationTrackName();
// Writes the reason of a fatal end to the exit log in USER\.
void WriteGpsExitMessage(platform::StringView text);
// The value of `key` in a key=value text, empty when not found.
platform::String GpsKeyValue(platform::StringView text, platform::StringView key);

// "Drivers\Active\<subkey>" of the machine: its Name value, creation, removal, and the
// Name values of all its subkeys. Failures are silent.
bool SetActiveDriverName(platform::StringView subkey, platform::StringView name);
bool DeleteActiveDriverKey(platform::StringView subkey);
std::vector<platform::String> ActiveDriverNames();
