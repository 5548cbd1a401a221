/*
 * Gives list and picker screens their shared window checks, paging arithmetic, rectangle helpers
 * and skin colour fallback. The functions keep no state.
 */
#include "screens/screen_common.h"

#include "skin/skin_items.h"

bool IsMainWindowHidden() {
    const platform::WindowId main = platform::FindWindow(nullptr, kMainWindowTitle);
    return main != 0 && !platform::IsWindowVisible(main);
}

bool IsOwnerHidden(platform::WindowId owner) {
    // No owner, or a window that no longer exists, counts as not hidden.
    return owner != 0 && platform::IsWindow(owner) && !platform::IsWindowVisible(owner);
}

int RowsPerPage(platform::StringView item, int fallback) {
    const int rows = GetSkinInt(item);
    if (rows <= 0) return fallback;
    return rows > kMaxRowsPerPage ? kMaxRowsPerPage : rows;
}

int PageCount(int items, int rows) {
    if (rows <= 0) rows = kDefaultRowsPerPage;
    if (items <= 0) return 1;
    // Rounds up: 13 items at 6 rows give 18 / 6 = 3 pages.
    return (items + rows - 1) / rows;
}

bool PointInRect(const RECT& rect, int x, int y) {
    // Right and bottom edges are outside, so touching rectangles never both claim a point.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

RECT OffsetRectBy(const RECT& rect, int dx, int dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

RECT UpperHalf(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.top + (rect.bottom - rect.top) / 2}; }

RECT LowerHalf(const RECT& rect) {
    // Starts where UpperHalf ends; with height 5 the upper half gets 2 and this one 3.
    return {rect.left, rect.top + (rect.bottom - rect.top) / 2, rect.right, rect.bottom};
}

uint32_t SkinColorOr(platform::StringView item, uint32_t fallback) {
    const uint32_t color = GetSkinColor(item);
    return color == 0 ? fallback : color;
}
