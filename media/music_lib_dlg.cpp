/*
 * Runs the music browser screen: a list with the way up, the sub-folders and the music files of
 * one folder. FillList reads the folder and rebuilds both the name arrays and the list rows, and
 * ActivateRow turns a row number back into an index of those arrays, so the two must keep the same
 * order. Going to another folder fills the list again; choosing a file hands the folder's files to
 * the host and closes the screen.
 */
#include "media/music_lib_dlg.h"

#include <algorithm>

#include "media/music_folder.h"
#include "platform/window/window.h"

using platform::String;

CMusicLibDlg::CMusicLibDlg(IMusicLibHost& host, platform::WindowId parent) : CSkinDialog(parent), m_host(host) {
    m_strBackgroundFile = u"曲库_底图";
}

CMusicLibDlg::~CMusicLibDlg() = default;

// The closing backslash is needed because file names are appended to the folder directly when the
// listing looks for the playing track.
void CMusicLibDlg::SetFolder(platform::StringView folder) { m_strFolder = WithTrailingBackslash(folder); }

bool CMusicLibDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The screen is built once and run many times; its elements stay with it between runs.
    if (!m_bElementsAdded) {
        m_bElementsAdded = true;
        m_list.LoadSkin(this);
        // The order of these calls matters: FillList refers to the icons by number, 0 for up, 1
        // for a folder and 2 for a file.
        m_list.SetRowIcon(u"列表框_向上_图标");
        m_list.SetRowIcon(u"列表框_目录_图标");
        m_list.SetRowIcon(u"列表框_音乐_图标");
        AddButton(m_btnPlay, ID_PLAY, u"曲库_播放_位置", u"曲库_播放_正常", u"曲库_播放_按下");
        AddButton(m_btnBack, ID_BACK, u"曲库_返回_位置", u"曲库_返回_正常", u"曲库_返回_按下");
        // The frames are added in the order of the play modes, as DrawAll uses the mode as the
        // frame number.
        m_spriteMode.AddFrame(u"曲库_随机_图片");
        m_spriteMode.AddFrame(u"曲库_循环_图片");
        AddSprite(m_spriteMode, u"曲库_随机循环_位置");
    }
    FillList();
    return true;
}

void CMusicLibDlg::SortNames(std::vector<String>& names) { SortMusicNames(names); }

void CMusicLibDlg::FillList() {
    MUSIC_FOLDER_LISTING listing = ListMusicFolder(m_strFolder, m_host.GetCurrentTrack());
    m_arrFolders = std::move(listing.arrFolders);
    m_arrFiles = std::move(listing.arrFiles);

    m_list.ResetContent();
    m_list.SetTitle(listing.strTitle, 0);
    for (const String& name : m_arrFolders) m_list.AddItem(name, 1);
    for (const String& name : m_arrFiles) m_list.AddItem(name, 2);
    // Row 0 is the title, so a playing file has a row of 1 or more; without one the list goes back
    // to its top.
    if (listing.nPlayingRow > 0)
        m_list.SetCurSel(listing.nPlayingRow);
    else
        m_list.EnsureVisible(0);
}

// Row 0 is the way up, rows 1 to folders are sub-folders and the files follow. With 3 folders, row
// 5 is file 5 - 3 - 1 = 1, the second one.
void CMusicLibDlg::ActivateRow(int row) {
    // The folder functions look only for backslashes, so forward slashes are converted first.
    std::replace(m_strFolder.begin(), m_strFolder.end(), u'/', u'\\');
    const int folders = static_cast<int>(m_arrFolders.size());
    if (row == 0) {
        const String up = MusicFolderUp(m_strFolder);
        // At the root the way up is the folder itself, and there is nothing to list again.
        if (up == m_strFolder) return;
        m_strFolder = up;
    } else if (row >= 1 && row <= folders) {
        m_strFolder = MusicFolderDown(m_strFolder, m_arrFolders[static_cast<size_t>(row - 1)]);
    } else {
        // A file row, or the first file row of an empty folder (an empty playlist).
        m_host.SetPlaylist(m_strFolder, m_arrFiles, row - folders - 1);
        m_list.StopTimer();
        OnOK();
        return;
    }
    FillList();
    Redraw();
}

void CMusicLibDlg::OnButtonClick(unsigned id) {
    if (id == ID_PLAY) {
        const int row = m_list.GetCurSel();
        // With the title row selected, Play takes the first file row instead of going up; a
        // selected folder is entered.
        ActivateRow(row != 0 ? row : static_cast<int>(m_arrFolders.size()) + 1);
    } else if (id == ID_BACK) {
        m_list.StopTimer();
        OnOK();
    }
}

bool CMusicLibDlg::PreTranslateMessage(platform::Message& message) {
    bool handled = CSkinDialog::PreTranslateMessage(message);
    // Messages for other windows, or arriving when this screen has none, go no further than the
    // base class.
    if (message.window != Window() || Window() == 0) return handled;
    m_list.OnMouseMsg(message);
    if (message.message == kMsgRowActivated) {
        ActivateRow(static_cast<int>(message.lParam));
        return true;
    }
    if (message.message == platform::kMsgLButtonDown) {
        const int x = platform::PointParamX(message.lParam), y = platform::PointParamY(message.lParam);
        const RECT& r = m_spriteMode.GetRect();
        // The right and bottom edges lie outside the switch. A tap on it leaves the return value
        // as the base class set it.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            m_host.SetPlayMode(m_host.GetPlayMode() == 0 ? 1 : 0);
            platform::InvalidateRect(Window(), nullptr, true);
        }
    }
    return handled;
}

void CMusicLibDlg::DrawAll(platform::Dc& dc) {
    m_spriteMode.SetFrame(m_host.GetPlayMode());
    CSkinDialog::DrawAll(dc);
}

int CMusicLibDlg::OnTimerEvent(unsigned) { return 1; }
