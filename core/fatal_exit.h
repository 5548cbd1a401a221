// Ending the program after a fault it cannot go on from: the reason goes to the exit log,
// then the program ends with the code. Tests install a handler that records the code (and
// returns, so that the caller goes on along its failure path) or throws.
#pragma once

#include "platform/base/text.h"

class IFatalExitHandler {
public:
    virtual ~IFatalExitHandler() = default;
    virtual void Exit(int code) = 0;
};

// Writes `exitLog` to the exit log (nothing when empty), then hands `code` to the handler.
// The default handler ends the program in order (exit handlers run). Returns only when an
// installed handler returns.
void FatalExit(platform::StringView exitLog, int code);

// Installs the handler (nullptr: the default). Returns the previous one.
IFatalExitHandler* SetFatalExitHandler(IFatalExitHandler* handler);
