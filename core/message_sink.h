// The one user-notice function. Until the skinned message box is installed, notices go to
// a sink that logs them and answers at once, so that no thread and no test ever blocks.
#pragma once

#include "platform/base/text.h"

// Box types: 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, 15 OK closing itself after `ms`.
// Results: 1 OK, 2 Cancel, 6 Yes, 7 No, -1 when the box cannot be shown.
enum { MB_TYPE_OK = 0, MB_TYPE_OKCANCEL = 1, MB_TYPE_YESNOCANCEL = 3, MB_TYPE_YESNO = 4, MB_TYPE_TIMED = 15 };
enum { ID_OK = 1, ID_CANCEL = 2, ID_YES = 6, ID_NO = 7 };

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual int ShowMessage(platform::StringView text, int type, int ms) = 0;
    // The framework's standard box (the message table's texts); by default the same as
    // ShowMessage.
    virtual int ShowStandardMessage(platform::StringView text, int type) { return ShowMessage(text, type, 0); }
};

int ShowMessage(platform::StringView text, int type = MB_TYPE_OK, int ms = 0);
// A notice or question in the standard message box rather than the skinned one.
int ShowStandardNotice(platform::StringView text, int type = MB_TYPE_OK);

// Installs the sink (nullptr: the logging sink). Returns the previous one.
IMessageSink* SetMessageSink(IMessageSink* sink);
