// Small pieces the driver's data screens share: the watch over the main screen and the
// owner, rows per page from the skin, and rectangle helpers in design pixels.
#pragma once

#include "core/win_types.h"
#include "platform/base/text.h"
#include "platform/window/window.h"

// The self-closing notice when a screen cannot be made.
inline constexpr const char16_t* kOutOfMemoryNotice = u"内存不够，请关闭其它其它程序再试！";
inline constexpr const char16_t* kMainWindowTitle = u"Quintar_MainWnd";
inline constexpr int kMaxRowsPerPage = 24;
inline constexpr int kDefaultRowsPerPage = 6;
inline constexpr uint32_t kWatchTimer = 1;
inline constexpr uint32_t kWatchPeriodMs = 300;

// True when the main screen's window exists and is hidden (a navigation program is in
// front): a sub-screen opened from it closes.
bool IsMainWindowHidden();
// True when `owner` is a window and hidden.
bool IsOwnerHidden(platform::WindowId owner);

// A rows-per-page skin value: above 24 counts as 24; a missing or non-positive value (the
// skin getter gives 0) counts as the default.
int RowsPerPage(platform::StringView item, int fallback = kDefaultRowsPerPage);
// Pages of `items` rows at `rows` per page; 1 when there are none.
int PageCount(int items, int rows);

bool PointInRect(const RECT& rect, int x, int y);
RECT OffsetRectBy(const RECT& rect, int dx, int dy);
// The rectangle of the top or the bottom half.
RECT UpperHalf(const RECT& rect);
RECT LowerHalf(const RECT& rect);

// The text colour of a skin item, or `fallback` when the item gives 0 (black or missing).
uint32_t SkinColorOr(platform::StringView item, uint32_t fallback);
