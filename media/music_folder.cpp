#include "media/music_folder.h"

#include <algorithm>

#include "core/file_finder.h"
#include "core/files.h"
#include "platform/base/fs.h"

using platform::String;
using platform::StringView;

namespace {

constexpr const char16_t* kMusicPatterns = u"*.mp3;*.wav";

bool HoldsMusic(StringView folder, StringView name) {
    const String path = String(folder) + u"\\" + String(name);
    return FolderHasFiles(path, u"*.mp3") || FolderHasFiles(path, u"*.wav");
}

// A sub-folder the browser may enter: a plain folder, or a link that stays inside the
// device root without leading back to the folder or one above it (which would let the
// browser, and the search for music below it, go round in a circle).
bool MayEnter(StringView folder, StringView name) {
    if (name.find(u'\\') != StringView::npos) return false;  // a name the device cannot address
    const String here = platform::fs::ResolvedPath(folder);
    const String there = platform::fs::ResolvedPath(String(folder) + String(name));
    if (here.empty() || there.empty()) return false;
    const String hereSlash = WithTrailingBackslash(here), thereSlash = WithTrailingBackslash(there);
    return hereSlash.compare(0, thereSlash.size(), thereSlash) != 0;
}

}  // namespace

bool IsMusicRootFolder(StringView folder) {
    const size_t first = folder.find(u'\\');
    return first != StringView::npos && first + 1 == folder.size();
}

String MusicFolderUp(StringView folder) {
    if (IsMusicRootFolder(folder)) return String(folder);
    StringView trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == u'\\') trimmed.remove_suffix(1);
    const size_t last = trimmed.rfind(u'\\');
    if (last == StringView::npos) return String(folder);
    return String(trimmed.substr(0, last + 1));
}

String MusicFolderDown(StringView folder, StringView name) {
    String down(folder);
    if (down.empty() || down.back() != u'\\') down += u'\\';
    return down + String(name) + u'\\';
}

String WithTrailingBackslash(StringView folder) {
    String out(folder);
    if (out.empty() || out.back() != u'\\') out += u'\\';
    return out;
}

void SortMusicNames(std::vector<String>& names) { std::sort(names.begin(), names.end()); }

MUSIC_FOLDER_LISTING ListMusicFolder(StringView folder, StringView currentTrack) {
    MUSIC_FOLDER_LISTING listing;
    CFileFinder finder;
    finder.m_pFileList = &listing.arrFiles;
    finder.m_pFolderList = &listing.arrFolders;
    if (finder.SetFolder(folder)) finder.Find(kMusicPatterns);

    std::vector<String> kept;
    for (const String& name : listing.arrFolders)
        if (MayEnter(finder.m_strFolder, name) && HoldsMusic(folder, name)) kept.push_back(name);
    listing.arrFolders = std::move(kept);
    listing.arrFiles.erase(std::remove_if(listing.arrFiles.begin(), listing.arrFiles.end(),
                                          [](const String& n) { return n.find(u'\\') != String::npos; }),
                           listing.arrFiles.end());
    SortMusicNames(listing.arrFolders);
    SortMusicNames(listing.arrFiles);
    listing.strTitle = IsMusicRootFolder(folder) ? u"根目录" : u"上一级";

    // The playing file: the whole path compared without regard to case (a file of
    // "\Music\" is not the same as one of "\Storage Card\Music\").
    const String playing = platform::ToLower(currentTrack);
    for (size_t i = 0; i < listing.arrFiles.size(); ++i)
        if (!playing.empty() && platform::ToLower(String(folder) + listing.arrFiles[i]) == playing)
            listing.nPlayingRow = static_cast<int>(i + listing.arrFolders.size() + 1);
    return listing;
}
