// What the music library lists for a folder of the device: the sub-folders that hold music
// somewhere below them, the MP3 and WAV files of the folder itself, and the row of the file
// that is playing. Apart from the screen, so that it is tested on a plain folder tree.
#pragma once

#include <vector>

#include "platform/base/text.h"

struct MUSIC_FOLDER_LISTING {
    platform::String strTitle;  // row 0: "根目录" at the root, else "上一级"
    std::vector<platform::String> arrFolders;  // sorted
    std::vector<platform::String> arrFiles;    // sorted
    int nPlayingRow = -1;  // the playing file's row (its index + folders + 1), -1 when not listed
};

// The folder's listing (`folder` ends with a backslash; "\" is the root). `currentTrack` is
// the path of the file open in the player. Folders that are links are listed only when they
// lead to a folder inside the device root that is not the folder itself or one above it.
MUSIC_FOLDER_LISTING ListMusicFolder(platform::StringView folder, platform::StringView currentTrack);

// Ascending by UTF-16 code units, case-sensitive, without regard to any locale.
void SortMusicNames(std::vector<platform::String>& names);

// Whether the folder is the root: its first backslash is its last character.
bool IsMusicRootFolder(platform::StringView folder);
// The folder one level up ("\Storage Card\Music\" -> "\Storage Card\"); the folder itself at
// the root or when it holds no backslash.
platform::String MusicFolderUp(platform::StringView folder);
// The sub-folder `name` of the folder, ending with a backslash.
platform::String MusicFolderDown(platform::StringView folder, platform::StringView name);
// The folder with a backslash at its end; "\" for an empty one.
platform::String WithTrailingBackslash(platform::StringView folder);
