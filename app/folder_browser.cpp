/*
 * Lets the user walk a folder tree through a list box that shows only folders leading to wanted
 * files. Scan reads m_strFolder into m_arrFolders and m_arrFiles, Fill turns those into rows, and
 * Select maps a chosen row back to a folder or file. Rows are matched by position, so after Select
 * changes the folder a Refill must come before the next row is taken; Open does both.
 */
#include "app/folder_browser.h"

#include <algorithm>
#include <cstring>

#include "platform/base/fs.h"
#include "skin/skin_listbox.h"

namespace fs = platform::fs;
using platform::String;
using platform::StringView;

namespace {

// Real folder trees are far shallower; the limit only bounds a tree that loops through
// something other than a link (a bind mount of a parent).
constexpr int kMaxSearchDepth = 64;

bool NamesWindowsFolder(StringView path) {
    return path.find(u"windows") != StringView::npos || path.find(u"Windows") != StringView::npos;
}

// The search restarts after each erased character, so a run of three or more backslashes also
// shrinks to one.
String ReduceDoubleBackslashes(String path) {
    for (size_t at; (at = path.find(u"\\\\")) != String::npos;) path.erase(at, 1);
    return path;
}

String WithTrailingBackslash(String path) {
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path;
}

}  // namespace

CFolderBrowser::CFolderBrowser(std::vector<String> patterns, bool programs)
    : m_patterns(std::move(patterns)), m_programs(programs) {}

bool CFolderBrowser::IsRoot(StringView folder) {
    const size_t first = folder.find(u'\\');
    return folder.empty() || first == folder.size() - 1;
}

bool CFolderBrowser::IsListedFile(StringView name, bool executable) const {
    if (m_programs && executable) return true;
    for (const String& p : m_patterns)
        if (fs::MatchWildcard(p, name)) return true;
    return false;
}

// Looks at the folder's own files before descending and stops at the first hit. The Windows test
// sees the whole path, so it applies again at each level. Beyond the depth limit a branch counts
// as holding nothing.
bool CFolderBrowser::SearchBelow(const String& folder, int depth) const {
    if (depth > kMaxSearchDepth || NamesWindowsFolder(folder)) return false;
    const std::vector<fs::DirEntry> entries = fs::List(folder, u"*.*");
    for (const fs::DirEntry& e : entries)
        if (!e.isDirectory && IsListedFile(e.name, e.isExecutable)) return true;
    for (const fs::DirEntry& e : entries)
        if (e.isDirectory && !e.isLink && SearchBelow(folder + u"\\" + e.name, depth + 1)) return true;
    return false;
}

bool CFolderBrowser::FolderHasListedFiles(StringView folder) const {
    return SearchBelow(ReduceDoubleBackslashes(String(folder)), 0);
}

bool IsFolderLinkInside(StringView folder, StringView link) {
    const String target = fs::ResolvedPath(link);
    if (target.empty()) return false;  // broken, or leads out of the device root
    // The trailing backslashes make the prefix test compare whole folder names. Without them a
    // link to "\a\b" would seem to lie above "\a\bc" and be refused.
    const String here = WithTrailingBackslash(fs::ResolvedPath(folder));
    const String there = WithTrailingBackslash(target);
    // A link to this folder or one above it would show the same folders again and again.
    return here.compare(0, there.size(), there) != 0;
}

void CFolderBrowser::Scan() {
    m_arrFolders.clear();
    m_arrFiles.clear();
    const std::vector<fs::DirEntry> entries = fs::List(m_strFolder, u"*.*");
    if (m_programs) {
        for (const fs::DirEntry& e : entries)
            if (!e.isDirectory && IsListedFile(e.name, e.isExecutable)) m_arrFiles.push_back(e.name);
    } else {
        for (const String& p : m_patterns)
            for (const fs::DirEntry& e : entries)
                if (!e.isDirectory && fs::MatchWildcard(p, e.name)) m_arrFiles.push_back(e.name);
    }
    for (const fs::DirEntry& e : entries) {
        // A name containing a backslash is skipped, because the path code here would take it for
        // two folder levels.
        if (!e.isDirectory || e.name.find(u'\\') != String::npos) continue;
        const String path = ReduceDoubleBackslashes(m_strFolder + u"\\" + e.name);
        if (e.isLink && !IsFolderLinkInside(m_strFolder, path)) continue;
        // This may walk the whole tree below each sub-folder, so a scan takes longest where few
        // wanted files exist.
        if (FolderHasListedFiles(path)) m_arrFolders.push_back(e.name);
    }
}

// The order of title, folders, files must match the row arithmetic in Select.
void CFolderBrowser::Fill(CSkinListBox& list) const {
    list.ResetContent();
    list.SetTitle(IsRoot(m_strFolder) ? u"根目录" : u"上一级", 0);
    for (const String& name : m_arrFolders) list.AddItem(name, 1);
    for (const String& name : m_arrFiles) list.AddItem(name, 2);
    list.EnsureVisible(0);
}

void CFolderBrowser::Refill(CSkinListBox& list) {
    Scan();
    Fill(list);
}

// `path` is written only when a file is chosen; otherwise it keeps its value.
CFolderBrowser::Step CFolderBrowser::Open(int row, CSkinListBox& list, platform::WindowId window,
                                          platform::String& path) {
    size_t file = 0;
    const Step step = Select(row, file);
    if (step == Step::kFolderChanged) {
        Refill(list);
        if (window) platform::InvalidateRect(window, nullptr, true);
    } else if (step == Step::kFile) {
        path = FilePath(file);
    }
    return step;
}

CFolderBrowser::Step CFolderBrowser::Select(int row, size_t& file) {
    std::replace(m_strFolder.begin(), m_strFolder.end(), u'/', u'\\');
    if (row < 0) return Step::kNothing;
    if (row == 0) {
        if (IsRoot(m_strFolder)) return Step::kNothing;
        while (!m_strFolder.empty() && m_strFolder.back() == u'\\') m_strFolder.pop_back();
        // Going up from "\maps\eu\" first strips the end to "\maps\eu", then cuts after the last
        // backslash left, giving "\maps\". From "\maps\" the result is "\".
        const size_t last = m_strFolder.rfind(u'\\');
        m_strFolder = last == String::npos ? String(u"\\") : m_strFolder.substr(0, last + 1);
        return Step::kFolderChanged;
    }
    const size_t index = static_cast<size_t>(row);
    if (index <= m_arrFolders.size()) {
        m_strFolder = WithTrailingBackslash(m_strFolder) + m_arrFolders[index - 1] + u"\\";
        return Step::kFolderChanged;
    }
    // With 3 folders and 2 files, row 3 is the last folder, row 4 is file 0, and row 6 gives index
    // 2, which is past the end and does nothing.
    file = index - m_arrFolders.size() - 1;
    return file < m_arrFiles.size() ? Step::kFile : Step::kNothing;
}

// The index must come from a kFile step of the current scan, as it is not checked here.
String CFolderBrowser::FilePath(size_t file) const {
    return ReduceDoubleBackslashes(m_strFolder + u"\\" + m_arrFiles[file]);
}

void CopyEntryPath(char16_t (&field)[260], StringView path) {
    std::memset(field, 0, sizeof field);
    const size_t n = std::min<size_t>(path.size(), 259);
    std::copy_n(path.data(), n, field);
}

// A field with no terminator yields all 260 units, and nothing beyond the field is read.
String EntryPathText(const char16_t (&field)[260]) {
    return String(field, static_cast<size_t>(std::find(field, field + 260, u'\0') - field));
}
