// The standard message box as the window system draws it (the display backends' box): a
// topmost popup in the middle of the screen with the caption, the text wrapped to the
// box's width in the default CJK face, and one to three buttons (确定, 取消, 是, 否), run
// modally on the calling thread like any dialog. It is a window of this process: it ends
// with the program, and a kMsgQuit or EndStandardMessageBoxes ends its loop.
#pragma once

#include "platform/window/window.h"

namespace platform {

// The class of the box's window.
extern const char16_t kStandardBoxClass[];

// Types as ShowStandardMessageBox's. Enter answers with the first button; Escape, a close
// request, a kMsgQuit (posted again for the outer loop) and the program's end answer as
// the box's way out: OK in an OK box, No in a Yes/No box, else Cancel.
int RunStandardBox(StringView text, StringView caption, unsigned type);

// The answer of a box closed without a button.
int StandardBoxWayOut(unsigned type);

}  // namespace platform
