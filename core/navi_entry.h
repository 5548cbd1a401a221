// A registered navigation program; its 1040 bytes are also its form in prevset.dat.
#pragma once

struct NAVI_ENTRY {
    char16_t szExePath[260];   // full path, zero-terminated
    char16_t szIconPath[260];  // full path of the icon image, empty when none
};
static_assert(sizeof(NAVI_ENTRY) == 1040);
