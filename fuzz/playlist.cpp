// playlist.dat as the player reads it.
#include "fuzz_support.h"
#include "media/playlist_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PLAYLIST_FILE file;
    if (ParsePlaylistFile(data, size, file)) {
        // What was read writes back and reads again to the same.
        const std::vector<uint8_t> again = BuildPlaylistFile(file);
        PLAYLIST_FILE back;
        if (!ParsePlaylistFile(again.data(), again.size(), back) || back.arrPaths != file.arrPaths ||
            back.strFolder != file.strFolder)
            __builtin_trap();
    }
    return 0;
}
