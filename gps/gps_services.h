// The machine's registry keys of the virtual serial ports.
#pragma once

#include <vector>

#include "platform/base/text.h"

// "Drivers\Active\<subkey>" of the machine: its Name value, creation, removal, and the
// Name values of all its subkeys. Failures are silent.
bool SetActiveDriverName(platform::StringView subkey, platform::StringView name);
bool DeleteActiveDriverKey(platform::StringView subkey);
std::vector<platform::String> ActiveDriverNames();
