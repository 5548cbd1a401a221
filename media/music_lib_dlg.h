// The music library (曲库): a modal screen that browses the device's folders for MP3 and WAV
// files. Choosing a file makes its folder's files the playlist, starting at that file, and
// closes the screen; the mode switch chooses random or in-order play.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/text.h"
#include "skin/skin_dialog.h"
#include "skin/skin_listbox.h"

// What the library needs of the program: the playing file, the new playlist, the play mode.
class IMusicLibHost {
public:
    virtual ~IMusicLibHost() = default;
    virtual platform::String GetCurrentTrack() = 0;
    virtual void SetPlaylist(platform::StringView folder, const std::vector<platform::String>& names,
                             int32_t start) = 0;
    // 0 random, 1 in order.
    virtual int32_t GetPlayMode() = 0;
    // Sets the mode and saves the settings.
    virtual void SetPlayMode(int32_t mode) = 0;
};

class CMusicLibDlg : public CSkinDialog {
public:
    enum : unsigned { ID_PLAY = 1, ID_BACK = 2 };
    // Posted by the list when the selected row is touched again; lParam the row.
    static constexpr uint32_t kMsgRowActivated = 2025;

    explicit CMusicLibDlg(IMusicLibHost& host, platform::WindowId parent = 0);
    ~CMusicLibDlg() override;

    bool PreTranslateMessage(platform::Message& message) override;
    bool OnInitDialog() override;
    void OnButtonClick(unsigned id) override;
    void DrawAll(platform::Dc& dc) override;
    int OnTimerEvent(unsigned id) override;

    // Lists the folder: its way up, its sub-folders holding music, its music files; the
    // playing file's row selected and shown.
    void FillList();
    // Row 0 goes up, a folder row goes down, a file row starts the folder's playlist there.
    void ActivateRow(int row);
    static void SortNames(std::vector<platform::String>& names);

    // The folder shown; always ends with a backslash ("\" is the root).
    void SetFolder(platform::StringView folder);
    const platform::String& GetFolder() const { return m_strFolder; }
    const std::vector<platform::String>& GetFolders() const { return m_arrFolders; }
    const std::vector<platform::String>& GetFiles() const { return m_arrFiles; }
    CSkinListBox& GetList() { return m_list; }
    const CSkinSprite& GetModeSprite() const { return m_spriteMode; }

private:
    IMusicLibHost& m_host;
    CSkinListBox m_list;
    CSkinButton m_btnPlay;
    CSkinButton m_btnBack;
    CSkinSprite m_spriteMode;
    platform::String m_strFolder = u"\\";
    std::vector<platform::String> m_arrFolders;
    std::vector<platform::String> m_arrFiles;
    bool m_bElementsAdded = false;
};
