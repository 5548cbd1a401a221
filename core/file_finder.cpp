/*
 * Splits the pattern text, lists the stored folder once for each non-empty pattern, and hands
 * every match to a virtual hook that by default appends to the caller's list. SetFolder has to
 * come before Find, which lists whatever path is stored.
 */
#include "core/file_finder.h"

#include <algorithm>

#include "platform/base/fs.h"

int CFileFinder::SetFolder(platform::StringView folder) {
    m_strFolder = platform::String(folder);
    if (m_strFolder.empty()) return 0;
    if (m_strFolder.back() != u'\\') m_strFolder += u'\\';
    return 1;
}

int CFileFinder::Find(platform::StringView patterns) {
    constexpr int kMaxPatterns = 9;
    int count = 0;
    size_t pos = 0;
    // The test is <= so that a trailing ';' yields one last empty pattern: it uses up one of the
    // nine but lists nothing, and pos then passes the end.
    while (count < kMaxPatterns && pos <= patterns.size()) {
        size_t end = patterns.find(u';', pos);
        if (end == platform::StringView::npos) end = patterns.size();
        const platform::StringView pattern = patterns.substr(pos, end - pos);
        ++count;
        if (!pattern.empty())
            for (const platform::fs::DirEntry& e : platform::fs::List(m_strFolder, pattern))
                if (!e.isDirectory) OnFile(e.name);
        pos = end + 1;
    }
    for (const platform::fs::DirEntry& e : platform::fs::List(m_strFolder, u"*.*"))
        if (e.isDirectory) OnDirectory(e.name);
    return 1;
}

int CFileFinder::OnFile(const platform::String& name) {
    if (m_pFileList) m_pFileList->push_back(name);
    return 1;
}

void CFileFinder::OnDirectory(const platform::String& name) {
    if (!m_pFolderList || name == u"." || name == u"..") return;
    if (std::find(m_pFolderList->begin(), m_pFolderList->end(), name) != m_pFolderList->end()) return;
    m_pFolderList->push_back(name);
}
