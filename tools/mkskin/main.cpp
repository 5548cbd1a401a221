// mkskin: builds and lists skin packages with the program's own format code.
//
//   mkskin build MANIFEST OUT        a package from a UTF-8 manifest (skin_manifest.h)
//   mkskin dump PACKAGE [--images DIR]
//                                    every item decoded, in manifest form; with --images,
//                                    the images are extracted into DIR
//   mkskin default DIR [--source FOLDER]
//                                    the default skin (every FOLDER/*.manifest, pictures
//                                    drawn from their descriptions) as DIR/RES_800x480.lds
//                                    and the skin folder DIR/RES_800x480/day/, /night/
//
// Errors print one line and exit with status 1.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/fs.h"
#include "tools/mkskin/skin_default.h"
#include "tools/mkskin/skin_dump.h"
#include "tools/mkskin/skin_manifest.h"
#include "tools/mkskin/skin_package_writer.h"

namespace {

const char kUsage[] =
    "usage: mkskin build MANIFEST OUT\n"
    "       mkskin dump PACKAGE [--images DIR]\n"
    "       mkskin default DIR [--source FOLDER]\n"
    "\n"
    "build    a package from a manifest of name = value and name = @image lines\n"
    "dump     every item of a package in manifest form (with --images, the images extracted)\n"
    "default  the default 800x480 skin drawn from FOLDER/*.manifest (default: the project's\n"
    "         data/skin/default) into DIR: RES_800x480.lds and RES_800x480/day/, /night/\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "mkskin: %s\n", message.c_str());
    return 1;
}

int Build(const std::string& manifest, const std::string& out) {
    std::vector<SkinManifestItem> items;
    std::string error;
    if (!LoadSkinManifest(manifest, items, &error)) return Fail(manifest + ": " + error);
    SkinPackageWriter writer;
    if (!AddSkinManifestItems(items, writer, &error)) return Fail(manifest + ": " + error);
    if (!writer.WriteFile(std::filesystem::absolute(out).string(), &error)) return Fail(error);
    std::printf("%s: %zu items\n", out.c_str(), writer.Size());
    return 0;
}

int Dump(const std::string& package, const std::string& images) {
    const std::optional<std::vector<uint8_t>> bytes = platform::fs::ReadFile(package);
    if (!bytes) return Fail("cannot read " + package);
    std::error_code ec;
    if (!images.empty() && !std::filesystem::create_directories(images, ec) && ec)
        return Fail("cannot make " + images);
    std::string listing, error;
    if (!DumpSkinPackage(*bytes, images, listing, &error)) return Fail(package + ": " + error);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return 0;
}

int Default(const std::string& folder, const std::string& source) {
    DefaultSkinSummary summary;
    std::string error;
    if (!BuildDefaultSkin(source, std::filesystem::absolute(folder).string(), summary, &error)) return Fail(error);
    std::printf("%s/RES_800x480.lds: %zu items, %zu pictures; %zu files in the skin folder\n", folder.c_str(),
                summary.items, summary.images, summary.files);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "dump") return Dump(args[1], {});
    if (args.size() == 4 && args[0] == "dump" && args[2] == "--images") return Dump(args[1], args[3]);
    if (args.size() == 2 && args[0] == "default") return Default(args[1], VKR_DEFAULT_SKIN_SOURCE);
    if (args.size() == 4 && args[0] == "default" && args[2] == "--source") return Default(args[1], args[3]);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 1;
}
