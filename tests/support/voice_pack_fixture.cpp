/*
 * Writes small clip packs for tests and reads the clip names the demo pack uses from the source
 * tree's list.
 */
#include "support/voice_pack_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/base/fs.h"

bool WriteTestPack(const std::string& hostPath, const std::vector<VoiceClip>& clips, const WAVEFORMATEX& format) {
    const std::vector<uint8_t> pack = BuildVoicePack(format, clips, 7);
    // An empty pack means it could not be built, and then no file is written.
    return !pack.empty() && platform::fs::WriteFileAtomic(hostPath, pack.data(), pack.size());
}

std::vector<platform::String> DemoClipNames() {
    std::ifstream in(std::string(VKR_SOURCE_DIR) + "/data/voice_clips.tsv");
    std::vector<platform::String> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        // The name ends at the first tab; without one, find gives npos and substr takes the whole
        // line.
        names.push_back(platform::Utf8ToUtf16(line.substr(0, tab)));
    }
    return names;
}
