// Saves of the program's own files that fail (a read-only card, a full disk). The file on
// the disk keeps what it held (every save replaces it atomically); the loss is told once per
// file: one line to standard error and one to the exit log, the first time a save of it
// fails after it was last saved, not at every attempt.
#pragma once

#include <string>

#include "platform/base/text.h"

// `saved`: whether the write succeeded; returned, so that the call wraps the write. A
// failure is reported with errno as the write left it.
bool ReportSave(platform::StringView devicePath, bool saved);
bool ReportSaveHost(const std::string& hostPath, bool saved);

// Forgets which files were reported (tests).
void ResetSaveReports();
