// playlist.dat: the playlist and its play state, little-endian.
//
//   0  u32     state: bit 0 the stopped flag, bits 1-31 the stream position
//   4  u32     index of the track to play next
//   8  string  folder of the playlist (with its trailing '\')
//   .  u32     count
//   .  count strings: full paths in play order
//
// Strings have the archive form: FF FE FF, then the length in UTF-16 units as one byte
// below 0xFF, else FF and a u16 below 0xFFFE, else FF FF FF and a u32; then the units,
// UTF-16LE, without terminator. The reader also takes the 8-bit form (a length byte
// below 0xFF, then GBK bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/text.h"

constexpr size_t kPlayStateSize = 8;  // the state and the index, rewritten at each track start

struct PLAYLIST_FILE {
    uint32_t dwState = 0;
    uint32_t dwIndex = 0;
    platform::String strFolder;
    std::vector<platform::String> arrPaths;
};

void AppendArchiveString(std::vector<uint8_t>& out, platform::StringView text);
// Reads a string at `at` and moves past it; false (and `at` unchanged) when the bytes
// end before it does.
bool ReadArchiveString(const uint8_t* data, size_t size, size_t& at, platform::String& text);

std::vector<uint8_t> BuildPlaylistFile(const PLAYLIST_FILE& file);
// False when the state, index, folder or count is incomplete. Paths are read until the
// count is reached or the bytes end, so a huge count costs nothing.
bool ParsePlaylistFile(const uint8_t* data, size_t size, PLAYLIST_FILE& file);

// The first 8 bytes: state and index.
void StorePlayState(uint8_t* bytes, uint32_t state, uint32_t index);
