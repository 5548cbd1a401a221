#include "app/main_screens.h"

#include "app/main_dlg.h"

// Each part is filled in by the code of its screen; a part left empty does nothing.
void MakeMainSubScreens(CMainDlg& main, MainSubScreens& screens) {
    (void)main;
    (void)screens;

    // System settings:

    // Trip records:

    // Point capture:

    // Fuel statistics:

    // Overlays:

    // Navigation launcher:

    // Lyrics panel:
}
