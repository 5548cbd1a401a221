/*
 * Reports a fatal reason, then ends the program through a handler that can be swapped at run time.
 */
#include "core/fatal_exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/files.h"

namespace {

class EndProgram : public IFatalExitHandler {
public:
    void Exit(int code) override { std::exit(code); }
};

EndProgram g_endProgram;
std::atomic<IFatalExitHandler*> g_handler{&g_endProgram};

}  // namespace

void FatalExit(platform::StringView exitLog, int code) {
    if (!exitLog.empty()) WriteExitMsg(exitLog);
    std::fprintf(stderr, "vkr: ending with exit code %d: %s\n", code, platform::Utf16ToUtf8(exitLog).c_str());
    // A replacement handler that returns makes this function return to its caller too.
    g_handler.load()->Exit(code);
}

IFatalExitHandler* SetFatalExitHandler(IFatalExitHandler* handler) {
    // Null reinstates the default handler; the previous one is returned, so a caller can restore
    // it.
    return g_handler.exchange(handler ? handler : &g_endProgram);
}
