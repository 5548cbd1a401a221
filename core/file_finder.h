// Enumerates one folder: the files matching a list of patterns, then its sub-folders.
// The caller owns both lists; the finder only appends to them.
#pragma once

#include <vector>

#include "platform/base/text.h"

class CFileFinder {
public:
    CFileFinder() = default;
    virtual ~CFileFinder() = default;

    // 0 for an empty path; else stores it with a trailing '\' and returns 1.
    int SetFolder(platform::StringView folder);
    // Up to 9 patterns separated by ';' ("*.mp3;*.wav"); later ones are ignored. Reports
    // the matching files of each pattern in turn (a file matching two is reported twice),
    // then every sub-folder. Returns 1.
    int Find(platform::StringView patterns);

    // Appends the name to m_pFileList when set; returns 1.
    virtual int OnFile(const platform::String& name);
    // Appends the name to m_pFolderList when set, unless it is "." or ".." or already
    // listed (exact comparison).
    virtual void OnDirectory(const platform::String& name);

    platform::String m_strFolder;
    std::vector<platform::String>* m_pFileList = nullptr;
    std::vector<platform::String>* m_pFolderList = nullptr;
};
