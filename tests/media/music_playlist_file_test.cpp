// playlist.dat's bytes, checked against hand-built arrays, and damaged files.
#include <gtest/gtest.h>

#include "media/playlist_file.h"

namespace {
using Bytes = std::vector<uint8_t>;
}

TEST(PlaylistFile, ExactBytesOfAFolderWithTwoFiles) {
    PLAYLIST_FILE file;
    file.dwState = 1;
    file.dwIndex = 2;
    file.strFolder = u"\\M\\";
    file.arrPaths = {u"\\M\\a.mp3", u"\\M\\b.wav"};
    // Integers are four bytes, low byte first. A string is FF FE FF, its length in code units,
    // then two bytes for each unit: "\M\a.mp3" has length 8 and 16 bytes of text. Written out by
    // hand so that an error shared by writer and reader cannot cancel out.
    const Bytes expected = {
        1, 0, 0, 0, 2, 0, 0, 0,                                   // state, index
        0xFF, 0xFE, 0xFF, 3, '\\', 0, 'M', 0, '\\', 0,             // folder
        2, 0, 0, 0,                                               // count
        0xFF, 0xFE, 0xFF, 8, '\\', 0, 'M', 0, '\\', 0, 'a', 0, '.', 0, 'm', 0, 'p', 0, '3', 0,
        0xFF, 0xFE, 0xFF, 8, '\\', 0, 'M', 0, '\\', 0, 'b', 0, '.', 0, 'w', 0, 'a', 0, 'v', 0,
    };
    const Bytes bytes = BuildPlaylistFile(file);
    EXPECT_EQ(bytes, expected);

    PLAYLIST_FILE read;
    ASSERT_TRUE(ParsePlaylistFile(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.dwState, 1u);
    EXPECT_EQ(read.dwIndex, 2u);
    EXPECT_EQ(read.strFolder, file.strFolder);
    EXPECT_EQ(read.arrPaths, file.arrPaths);
}

// The lengths sit on the edges of the three forms: one byte up to 254, FF and two bytes up to
// 0xFFFD, then FF FF FF and four bytes. 0xFFFE needs the longest form because those two bytes
// after an FF are the wide-string mark itself.
TEST(PlaylistFile, StringLengthFormsRoundTrip) {
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        platform::String text(c.length, u'音');
        Bytes bytes;
        AppendArchiveString(bytes, text);
        ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        size_t at = 0;
        platform::String read;
        ASSERT_TRUE(ReadArchiveString(bytes.data(), bytes.size(), at, read)) << c.length;
        EXPECT_EQ(read, text);
        // The reader moves the offset past prefix and text, which lets strings be read one after
        // another.
        EXPECT_EQ(at, bytes.size());
    }
    // The 8-bit form: a length byte, then GBK.
    const Bytes ansi = {4, 0xD2, 0xF4, 'a', 'b'};
    size_t at = 0;
    platform::String read;
    ASSERT_TRUE(ReadArchiveString(ansi.data(), ansi.size(), at, read));
    // The length counts bytes, not characters: D2 F4 is one character, so four bytes give three.
    EXPECT_EQ(read, u"音ab");
}

TEST(PlaylistFile, DamagedFilesAreBoundedAndNeverReadPastTheEnd) {
    PLAYLIST_FILE read;
    const Bytes eight = {0, 0, 0, 0, 1, 0, 0, 0};  // what a track start makes of a missing file
    // Ends right after state and index, where the folder string should begin.
    EXPECT_FALSE(ParsePlaylistFile(eight.data(), eight.size(), read));
    Bytes noCount = eight;
    // An empty folder, then only two of the count's four bytes.
    noCount.insert(noCount.end(), {0xFF, 0xFE, 0xFF, 0, 1, 0});
    EXPECT_FALSE(ParsePlaylistFile(noCount.data(), noCount.size(), read));

    // A count of a million with two entries: the two entries, at once.
    PLAYLIST_FILE file;
    // The folder stays empty, which fixes the offsets patched below: 8 bytes of state and index
    // and a 4-byte string prefix put the count at 12 and the first entry at 16.
    file.arrPaths = {u"\\a.mp3", u"\\b.mp3"};
    Bytes bytes = BuildPlaylistFile(file);
    bytes[12] = 0x40, bytes[13] = 0x42, bytes[14] = 0x0F;  // 1 000 000
    ASSERT_TRUE(ParsePlaylistFile(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.arrPaths, file.arrPaths);

    // A string length of 0xFFFFFFFF: the entry and everything after it is dropped.
    Bytes huge = BuildPlaylistFile(file);
    const Bytes bad = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x', 0};
    // Placed before the two good paths, with the count raised to 3 to match. With no usable length
    // there is no telling where the next entry starts, so those two are lost as well.
    huge.insert(huge.begin() + 16, bad.begin(), bad.end());
    huge[12] = 3;
    ASSERT_TRUE(ParsePlaylistFile(huge.data(), huge.size(), read));
    // The previous parse left two paths in read, so this also shows that old entries are cleared.
    EXPECT_TRUE(read.arrPaths.empty());
    size_t at = 0;
    platform::String text;
    EXPECT_FALSE(ReadArchiveString(bad.data(), bad.size(), at, text));
    // A failed read leaves the offset where it was.
    EXPECT_EQ(at, 0u);
}
