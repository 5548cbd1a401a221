#include "media/music_lib_dlg.h"

CMusicLibDlg::CMusicLibDlg() = default;
CMusicLibDlg::~CMusicLibDlg() = default;
