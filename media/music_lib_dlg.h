// The music-library screen, built once by the central object and shown again and again.
#pragma once

class CMusicLibDlg {
public:
    CMusicLibDlg();
    virtual ~CMusicLibDlg();
};
