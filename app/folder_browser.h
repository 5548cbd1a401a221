// The folder browsing shared by the navigation-program and icon screens: the current
// folder as a device path, its listed sub-folders and files, and the browsing step of a
// list row (0 the title row going up, then the folders, then the files).
//
// The browser stays under the device root: going up stops at "\", and a linked sub-folder
// is listed only when it leads to a folder inside the root that does not hold the current
// one (a link back up would list the same folders without end). Searches below a listed
// folder never follow links.
#pragma once

#include <vector>

#include "platform/base/text.h"
#include "platform/window/window.h"

class CSkinListBox;

class CFolderBrowser {
public:
    // Files matching one of the patterns are listed, grouped by pattern in this order; with
    // `programs`, the one pattern's files and the regular files the user may execute are
    // listed together in name order.
    CFolderBrowser(std::vector<platform::String> patterns, bool programs);

    // Lists m_strFolder: files, then the sub-folders holding a listed kind of file at any
    // depth (never a path with "windows" or "Windows" in it).
    void Scan();
    // The list: the title ("根目录" at the root, else "上一级", icon 0), a row per folder
    // (icon 1) and per file (icon 2), scrolled to the top.
    void Fill(CSkinListBox& list) const;

    enum class Step { kNothing, kFolderChanged, kFile };
    // The browsing step of a row; kFile sets `file` to the chosen file's index.
    Step Select(int row, size_t& file);

    // Scans the folder and fills the list with it.
    void Refill(CSkinListBox& list);
    // A row of the list chosen, as the screens take it: an entered folder refills the list
    // and repaints `window` (when there is one); a chosen file's full path goes to `path`.
    Step Open(int row, CSkinListBox& list, platform::WindowId window, platform::String& path);

    // The file's full path: folder + "\" + name with doubled backslashes made single.
    platform::String FilePath(size_t file) const;
    // Whether the folder is the root: its first backslash is its last character.
    static bool IsRoot(platform::StringView folder);
    // Whether a listed kind of file lies in the folder or below it.
    bool FolderHasListedFiles(platform::StringView folder) const;

    platform::String m_strFolder;
    std::vector<platform::String> m_arrFolders;
    std::vector<platform::String> m_arrFiles;

private:
    bool IsListedFile(platform::StringView name, bool executable) const;
    bool SearchBelow(const platform::String& folder, int depth) const;

    std::vector<platform::String> m_patterns;
    bool m_programs;
};

// Whether a linked folder may be entered from `folder`: it leads to a folder inside the
// device root that is neither `folder` nor one above it.
bool IsFolderLinkInside(platform::StringView folder, platform::StringView link);

// Copies a path into a 260-unit field of a navigation entry: zero-filled, at most 259
// units and the terminator.
void CopyEntryPath(char16_t (&field)[260], platform::StringView path);
// The text of a 260-unit field up to its terminator.
platform::String EntryPathText(const char16_t (&field)[260]);
