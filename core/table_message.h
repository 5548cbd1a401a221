// The system's message table: fixed notices and questions addressed by code, shown in
// the standard message box (not the skinned one).
#pragma once

#include "platform/base/text.h"

enum {
    TABLE_MSG_INIT_GPS_FAILED = 0,
    TABLE_MSG_NAVI_START_FAILED = 1,
    TABLE_MSG_NAVI2_MISSING = 2,
    TABLE_MSG_USER_FOLDER_FAILED = 3,
    TABLE_MSG_CARD_REMOVED = 4,
    TABLE_MSG_NO_BACKGROUND = 5,
    TABLE_MSG_CONFIRM_DELETE = 8,
    TABLE_MSG_SAVE_FAILED = 9,
    TABLE_MSG_CONFIRM_UNDO_ADD = 10,
    TABLE_MSG_CONFIRM_UNDO_CHANGE = 11,
    TABLE_MSG_CONFIRM_UNDO_DELETE = 12,
    TABLE_MSG_NO_UI_LAYOUT = 13,
};

// The text of a code; empty when the table has no row for it.
platform::StringView GetTableMessageText(int code);

// Shows the text of a code with a box type of ShowMessage (0 OK, 4 Yes/No) and returns
// the button pressed (6 Yes); -1, showing nothing, when the table has no row for it.
int ShowTableMessage(int code, int boxType);
