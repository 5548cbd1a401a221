// Messages from other programs as they arrive: the five fields of a window message sent
// through the display (number, wParam, lParam, the sender's user and process ids), decoded
// and, when taken, posted to and dispatched by one of our windows; and the GPS stream's
// shared block as another program may have written it, read as the virtual ports' bridge
// reads it. A message the program keeps to itself must never get through.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_dlg.h"
#include "fuzz_support.h"
#include "gps/vport_block.h"
#include "platform/window/window.h"
#include "platform/window/window_headless.h"

namespace {

class Receiver : public platform::WindowHandler {
public:
    intptr_t WindowProc(platform::WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) override {
        if (m == platform::kMsgClose) return 0;  // stays for the next message
        return platform::DefWindowProc(w, m, wp, lp);
    }
};

[[noreturn]] void Fail(const char* what, long value) {
    std::fprintf(stderr, "foreign_messages: %s (%ld)\n", what, value);
    std::abort();
}

// The numbers our windows may take from outside: the main screen's and the registered.
bool MeantForOtherPrograms(uint32_t m, uint32_t registered1, uint32_t registered2) {
    switch (m) {
    case platform::kMsgClose:
    case WM_MAIN_ACTIVATE:
    case WM_MAIN_HIDE:
    case WM_MAIN_REDRAW:
    case WM_MAIN_FAVORITE:
    case WM_MAIN_TRACK:
    case WM_MAIN_SUSPEND:
    case WM_MAIN_RESUME: return true;
    default: return m == registered1 || m == registered2;
    }
}

void Messages(fuzz::Input& in) {
    static platform::HeadlessDisplay display;
    static Receiver receiver;
    static const platform::WindowId window =
        platform::CreateWindow({u"Dialog", u"Quintar_MainWnd", {0, 0, 100, 100}, 0, true, false, false}, &receiver);
    static const uint32_t shutdown = MainShutdownMessage();
    static const uint32_t notice = platform::RegisterWindowMessage(u"UM_WQN_SHOW");
    AcceptMainScreenMessagesFromOtherPrograms();
    while (in.RestSize() > 0) {
        // Flags: the sender's user id and process id made true (so the number's check is
        // reached), else taken from the input as any sender may claim them.
        const uint8_t flags = in.U8();
        long fields[5];
        // 32-bit fields, sign-extended as the X library hands them over.
        for (long& f : fields) f = static_cast<long>(static_cast<int32_t>(in.U32()));
        if (flags & 1) fields[3] = static_cast<long>(getuid());
        if (flags & 2) fields[4] = static_cast<long>(getpid());
        platform::ForeignMessage m;
        if (!platform::DecodeForeignMessage(fields, m)) continue;
        if (!MeantForOtherPrograms(m.message, shutdown, notice))
            Fail("a number kept to the program came in", fields[0]);
        if (static_cast<long>(m.message) != fields[0] || m.wParam != static_cast<uintptr_t>(fields[1]) ||
            m.lParam != static_cast<intptr_t>(fields[2]))
            Fail("the message changed on the way", fields[0]);
        platform::PostMessage(window, m.message, m.wParam, m.lParam);
        platform::PumpMessages();
    }
}

void Block(fuzz::Input& in) {
    uint8_t block[kVPortBlockSize] = {};
    std::memcpy(block, in.Rest(), in.RestSize() < sizeof block ? in.RestSize() : sizeof block);
    (void)ReadVPortCounter(block);
    uint8_t out[kVPortMaxData];
    const size_t n = ReadVPortData(block, out);
    if (n > kVPortMaxData) Fail("more data than the block holds", static_cast<long>(n));
    if (std::memcmp(out, block + offsetof(VPORT_BLOCK, data), n) != 0) Fail("data read wrong", static_cast<long>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    if (in.U8() & 1)
        Block(in);
    else
        Messages(in);
    return 0;
}
