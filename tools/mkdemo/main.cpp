// mkdemo: a complete program folder for the demo drive.
//
//   mkdemo DIR
//
// DIR becomes the program folder: the default skin (RES_800x480.lds and the skin folder),
// the warning-point database points.dat along the demo drive, the demo voice pack
// voice.dat, config.ini and portconfig.txt (the receiver on COM1 at 4800 baud), the empty
// dev/ folder of the serial nodes, the drive itself as receiver data, demo_drive.nmea,
// for `mknmea feed DIR/demo_drive.nmea --port DIR/dev/COM1`, and the demo songs with their
// lyrics in Music/ (mkmusic's), which the music library and the playlist (playlist.dat,
// stopped) point at, with lyrics switched on (registry.txt). The drive's route and points
// are texts in data/demo/. Files already in DIR are replaced; others are left alone.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_registry.h"
#include "media/playlist_file.h"
#include "platform/base/fs.h"
#include "platform/base/process.h"
#include "platform/base/registry.h"
#include "tools/mkmusic/demo_music.h"
#include "tools/mkskin/skin_default.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: mkdemo DIR\n"
    "\n"
    "Makes DIR a complete program folder for the demo drive: the default skin, the warning\n"
    "points along the drive (points.dat), the demo voice pack (voice.dat), config.ini,\n"
    "portconfig.txt, dev/, the drive as receiver data (demo_drive.nmea) and songs with\n"
    "lyrics in Music/, where the music library and the playlist point. Replay the drive with\n"
    "  mknmea feed DIR/demo_drive.nmea --port DIR/dev/COM1\n"
    "and run vkr with VKR_HOME=DIR.\n";

// The drive starts 85 s before 16:00 local time (UTC+8), so that the hour is announced
// between the first speed camera and the red-light camera.
const char kDriveStart[] = "2026-12-15T07:58:35Z";

// The settings of the demo: the voice at volume 4 of 5, the speed alarm at 120 km/h.
const char kConfig[] =
    "sound_volum=4\r\n"
    "speedlimit=120\r\n"
    "voice_style=1\r\n";

const char kPortConfig[] = "comport=1\r\nbaundrate=4800\r\nvirtualport=3\r\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "mkdemo: %s\n", message.c_str());
    return 1;
}

bool Run(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    const int64_t pid = platform::StartProcess(program, args);
    if (pid < 0) {
        error = "cannot start " + program;
        return false;
    }
    const int status = platform::WaitProcess(pid);
    if (status != 0) {
        error = fs::path(program).filename().string() + " " + (args.empty() ? "" : args[0]) + " failed (exit status " +
                std::to_string(status) + ")";
        return false;
    }
    return true;
}

bool WriteText(const std::string& path, const std::string& text) {
    return platform::fs::WriteFileAtomic(path, text.data(), text.size());
}

// The music library and the playlist at the demo songs, the music stopped until the driver
// starts it, and the lyrics on. Paths are device paths as vkr sees the folder (its root is
// $VKR_ROOT, else the folder's parent).
bool WriteMusicSettings(const std::string& dir, const std::vector<std::string>& songs, std::string& error) {
    platform::fs::Configure(dir);
    PLAYLIST_FILE list;
    list.dwState = 1;
    list.strFolder = platform::fs::ProgramFolder() + u"Music\\";
    for (const std::string& song : songs) list.arrPaths.push_back(list.strFolder + platform::Utf8ToUtf16(song));
    const std::vector<uint8_t> bytes = BuildPlaylistFile(list);
    if (!platform::fs::WriteFileAtomic(dir + "/playlist.dat", bytes.data(), bytes.size())) {
        error = "cannot write " + dir + "/playlist.dat";
        return false;
    }
    platform::RegistryKey key;
    if (!key.Create(platform::RegistryHive::CurrentUser, kAppRegistryKey) || !key.SetDword(u"lrc_on", 1)) {
        error = "cannot write the lyrics setting into " + dir + "/registry.txt";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string dir = fs::absolute(args[0]).lexically_normal().string();
    std::error_code ec;
    fs::create_directories(dir + "/dev", ec);
    if (ec) return Fail("cannot make " + dir + "/dev");

    DefaultSkinSummary skin;
    std::string error;
    if (!BuildDefaultSkin(VKR_DEFAULT_SKIN_SOURCE, dir, skin, &error)) return Fail("the default skin: " + error);

    const std::string source = VKR_DEMO_SOURCE;
    if (!Run(VKR_MKPOINTDB, {"build", source + "/points.csv", dir + "/points.dat"}, error)) return Fail(error);
    if (!Run(VKR_MKNMEA, {"route", source + "/route.csv", dir + "/demo_drive.nmea", "--start", kDriveStart}, error))
        return Fail(error);

    // The pack the build spoke, else spoken now (espeak-ng).
    const std::string voice = dir + "/voice.dat";
    if (fs::is_regular_file(VKR_DEMO_VOICE_PACK)) {
        if (!fs::equivalent(VKR_DEMO_VOICE_PACK, voice, ec))
            fs::copy_file(VKR_DEMO_VOICE_PACK, voice, fs::copy_options::overwrite_existing, ec);
        if (ec) return Fail("cannot copy the voice pack to " + voice);
    } else if (!Run(VKR_MKVOICEPACK, {"demo", voice, VKR_CLIP_LIST}, error)) {
        return Fail(error + "; the demo voice pack needs espeak-ng (scripts/install-deps)");
    }

    std::vector<std::string> songs;
    if (!WriteDemoMusic(dir + "/Music", &songs, &error)) return Fail("the demo music: " + error);
    if (!WriteMusicSettings(dir, songs, error)) return Fail(error);

    if (!WriteText(dir + "/config.ini", kConfig) || !WriteText(dir + "/portconfig.txt", kPortConfig))
        return Fail("cannot write the settings into " + dir);
    std::printf("%s: the demo program folder (%zu skin items, points.dat, voice.dat, demo_drive.nmea, %zu songs)\n",
                dir.c_str(), skin.items, songs.size());
    return 0;
}
