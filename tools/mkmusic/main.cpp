// mkmusic: writes the demo music folder (tools/mkmusic/demo_music.h).
//   mkmusic DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkmusic/demo_music.h"

namespace {

// The stream decides the exit status: 0 for help asked for on stdout, 2 for wrong arguments on
// stderr. A failure to write the songs exits with 1 in main.
int Usage(FILE* out) {
    std::fprintf(out,
                 "usage: mkmusic DIR\n"
                 "Writes the demo songs into DIR (created when missing): MP3s encoded by lame and a\n"
                 "WAV, each with an LRC lyrics file beside it (GBK or UTF-16LE).\n");
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return Usage(stdout);
    if (argc != 2 || argv[1][0] == '\0') return Usage(stderr);
    std::string error;
    // The list of file names is not wanted here, so null is passed for it.
    if (!WriteDemoMusic(argv[1], nullptr, &error)) {
        std::fprintf(stderr, "mkmusic: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
