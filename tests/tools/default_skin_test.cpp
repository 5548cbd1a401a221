// The default skin: `mkskin default` builds the repository's manifests into a package that
// holds every key each screen lists in data/skin/default/*.keys, with pictures every
// decoder reads; the manifest language's ranges and pictures; the skins it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "skin/skin_items.h"
#include "skin/skin_package.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/tool_run.h"
#include "tools/mkskin/skin_default.h"
#include "tools/mkskin/skin_picture.h"

namespace {

namespace fs = std::filesystem;
using platform::String;

const std::string kSource = std::string(VKR_SOURCE_DIR) + "/data/skin/default";

// A file that cannot be read gives an empty vector, which the checks that follow then fail on.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadHostFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Cuts one picture out of the package and decodes it. Its item reads type|offset|length, so
// "3|100|50" is a type 3 picture in bytes 100 to 149. Null when the value has another form, the
// range leaves the package or the decoder fails.
std::unique_ptr<platform::Image> DecodeItem(const std::vector<uint8_t>& package, const String& value) {
    int f[3];
    // The sign tests come before the casts: an offset of -1 would turn into a huge size_t.
    if (ScanSkinValue(value, "%d|%d|%d", f, 3) != 3 || f[1] < 0 || f[2] <= 0 ||
        size_t(f[1]) + size_t(f[2]) > package.size())
        return nullptr;
    std::vector<uint8_t> blob(package.begin() + f[1], package.begin() + f[1] + f[2]);
    // The package holds its pictures masked. The mask is applied to a copy, so the same package
    // can be read again for the next item.
    ApplySkinBlobMask(blob.data(), blob.size());
    return platform::DecodeImage(f[0], blob.data(), blob.size());
}

// Runs the real tool on the repository's manifests, then checks the package from two sides: item
// by item as read straight from the file, and through the program's own reader.
TEST(DefaultSkin, HoldsEveryListedKeyAndEveryPictureDecodes) {
    TempDevice dev;
    // Declared after the device, so it goes first and the skin state is reset while the device's
    // folders still exist.
    FreshSkinState fresh;
    const ToolRun run = RunTool(VKR_MKSKIN, {"default", dev.Program()}, dev.Root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_directory(dev.Program() + "/RES_800x480/day"));
    EXPECT_TRUE(fs::is_directory(dev.Program() + "/RES_800x480/night"));

    const std::vector<uint8_t> package = ReadBytes(dev.ProgramFile("RES_800x480.lds"));
    std::map<String, String> items;
    std::string error;
    ASSERT_TRUE(ReadSkinPackageItems(package, items, &error)) << error;

    size_t lists = 0, keys = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(kSource)) {
        if (e.path().extension() != ".keys") continue;
        ++lists;
        std::vector<SkinKeyNeed> needs;
        ASSERT_TRUE(LoadSkinKeyList(e.path().string(), needs, &error)) << e.path() << ": " << error;
        for (const SkinKeyNeed& need : needs) {
            ++keys;
            const auto it = items.find(need.name);
            const std::string where = e.path().filename().string() + " line " + std::to_string(need.line) + " " +
                                      platform::Utf16ToUtf8(need.name);
            if (it == items.end()) {
                // Reported without ending the test, so one run names each missing key with its
                // list and line.
                ADD_FAILURE() << where << ": missing";
                continue;
            }
            EXPECT_TRUE(SkinValueHasKind(it->second, need.kind)) << where << " = " << platform::Utf16ToUtf8(it->second)
                                                                 << " is no " << need.kind;
        }
    }
    // Lower bounds, so that lists may grow freely, while lists that were lost or not found cannot
    // let the loop above pass with nothing checked.
    EXPECT_GE(lists, 6u);
    EXPECT_GE(keys, 286u);

    // Every picture decodes, and every decoder is used.
    std::set<int> types;
    for (const auto& [name, value] : items) {
        int f[3];
        // Items that are not three numbers with bars, such as positions and texts, are no
        // pictures.
        if (ScanSkinValue(value, "%d|%d|%d", f, 3) != 3) continue;
        types.insert(f[0]);
        EXPECT_NE(DecodeItem(package, value), nullptr) << platform::Utf16ToUtf8(name);
    }
    // Compared as whole sets: a decoder that no picture uses fails, and so does a type outside
    // these five.
    EXPECT_EQ(types, (std::set<int>{SKIN_IMAGE_BMP, SKIN_IMAGE_JPEG, SKIN_IMAGE_PNG, SKIN_IMAGE_ICO, SKIN_IMAGE_WBMP}));

    // The program's reader finds the items; icons keep alpha.
    EXPECT_EQ(GetSkinInt(u"主_方向_个数"), 72);
    // With operator[] a missing name gives an empty value, for which DecodeItem returns null, so
    // the ASSERT after it catches that too.
    const auto a = DecodeItem(package, items[u"主_方向_0"]);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 160);
    // Neighbouring frames of every picture that steps through its frames differ by what
    // they draw.
    const struct {
        // The name of a frame with its number left open; `first` and `last` are both frames that
        // exist.
        const char16_t* format;
        int first, last;
    } sequences[] = {{u"主_方向_%d", 0, 71},     {u"主_卫星_定位中_%d", 0, 3}, {u"主_雷达_%d", 0, 2},
                     {u"叠加_雷达_图%d", 0, 2}, {u"启动_LOGO_%d", 1, 8},     {u"主_限速_%d", 0, 10},
                     {u"叠加_限速_%d", 0, 10}};
    for (const auto& seq : sequences) {
        // Compares each frame with the one after it: 0 to 3 gives the pairs 0-1, 1-2 and 2-3. The
        // last is not compared with the first.
        for (int k = seq.first; k < seq.last; ++k) {
            const String name = platform::Format(seq.format, k), next = platform::Format(seq.format, k + 1);
            const auto f = DecodeItem(package, items[name]), g = DecodeItem(package, items[next]);
            // Both must have decoded before their pixels are touched.
            ASSERT_TRUE(f && g) << platform::Utf16ToUtf8(name);
            EXPECT_NE(f->pixels, g->pixels) << platform::Utf16ToUtf8(name) << " and the next frame";
        }
    }
    const auto digit = DecodeItem(package, items[u"主_当前车速_7"]);
    ASSERT_TRUE(digit);
    EXPECT_EQ(digit->width, 80);
    EXPECT_EQ(digit->height, 120);
    EXPECT_TRUE(digit->hasAlpha);
    const auto background = DecodeItem(package, items[u"主_背景_大众版"]);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->width, 800);
    EXPECT_EQ(background->height, 480);
}

TEST(DefaultSkinManifest, NoPictureTheProgramShowsCarriesACaption) {
    // Captions name a drawing for a test's screenshot; a driver sees no frame numbers.
    size_t pictures = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(kSource)) {
        if (e.path().extension() != ".manifest") continue;
        std::vector<DefaultSkinLine> lines;
        std::string error;
        ASSERT_TRUE(ParseDefaultSkinManifest(ReadHostFile(e.path().string()), lines, &error)) << error;
        for (const DefaultSkinLine& line : lines) {
            PictureSpec spec;
            // The parser serves as the filter: lines with positions, counts or texts do not parse
            // as a picture and are passed over, and their error text is not wanted.
            if (!ParsePictureSpec(line.value, spec, nullptr)) continue;
            ++pictures;
            EXPECT_TRUE(spec.caption.empty()) << e.path().filename() << " line " << line.line << " "
                                              << platform::Utf16ToUtf8(line.name);
        }
    }
    // Keeps the test from passing because the filter skipped everything.
    EXPECT_GE(pictures, 200u);
}

// In a value, `n` is the number from the range and `i` the position in it, counted from 0. A list
// of words such as {设置|关闭} has a position but no number.
TEST(DefaultSkinManifest, RangesExpandWithTheirNumberInTheValue) {
    std::vector<DefaultSkinLine> lines;
    std::string error;
    ASSERT_TRUE(ParseDefaultSkinManifest("主_方向_{0..2} = arrow 8x8 angle={n*5} caption=\"{n}: {i+10}\"\n"
                                         "主_{设置|关闭}_位置 = {{8+i*114},402}\n"
                                         "area 框 = {0,0,10,300}\n",
                                         lines, &error))
        << error;
    // Three lines from the number range, two from the words and one from the area.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].name, u"主_方向_0");
    // The third line has n = 2 and i = 2: the angle is 2*5 and the caption's second number 2+10.
    EXPECT_EQ(lines[2].value, u"arrow 8x8 angle=10 caption=\"2: 12\"");
    EXPECT_EQ(lines[3].name, u"主_设置_位置");
    // Only the inner braces are an expression; the outer ones belong to the value. i = 0 gives 8,
    // and i = 1 gives 8 + 114 = 122.
    EXPECT_EQ(lines[3].value, u"{8,402}");
    EXPECT_EQ(lines[4].value, u"{122,402}");
    // The word "area" is taken off the name and kept as a flag.
    EXPECT_TRUE(lines[5].area);
    EXPECT_EQ(lines[5].name, u"框");

    long v = 0;
    // With n = 4 and i = 5 this is 6*10 - 5%3 = 60 - 2, so % binds tighter than the minus.
    EXPECT_TRUE(EvalPictureExpression("(n+2)*10 - i % 3", 4, 5, v));
    EXPECT_EQ(v, 58);
    // A division by zero and a missing operand are both refused through the return value.
    EXPECT_FALSE(EvalPictureExpression("n/0", 1, 0, v));
    EXPECT_FALSE(EvalPictureExpression("n+", 1, 0, v));
}

// Follows a picture from its text through parsing, drawing and encoding back to pixels, then tries
// texts that must be refused.
TEST(DefaultSkinManifest, PicturesAreDrawnInTheirShapeAndFormat) {
    PictureSpec spec;
    std::string error;
    ASSERT_TRUE(ParsePictureSpec(u"button circle 40x20 fill=#FF0000 text=\"A B\" as=ico", spec, &error)) << error;
    EXPECT_TRUE(spec.button);
    EXPECT_EQ(spec.width, 40);
    EXPECT_EQ(spec.text, u"A B");
    const platform::Image up = DrawPicture(spec, false), down = DrawPicture(spec, true);
    // Pixels are stored row by row with alpha in the top byte, so pixel (x, y) is at y * width +
    // x. The first one is the corner, which the ellipse leaves clear.
    EXPECT_EQ(up.pixels[0] >> 24, 0u);                       // outside the ellipse
    // Row 10 is the middle of the 20 rows, where the ellipse is widest, so column 3 lies inside it
    // and well left of the centred text.
    EXPECT_EQ(up.pixels[10 * 40 + 3], 0xFFFF0000u);          // inside, no text there
    EXPECT_NE(down.pixels[10 * 40 + 3], up.pixels[10 * 40 + 3]);  // pressed is darker
    // Encoded and decoded again, the pixels must match exactly, alpha included.
    const std::vector<uint8_t> ico = EncodePicture(up, spec.format);
    const auto back = platform::DecodeImage(PictureTypeCode(spec.format), ico.data(), ico.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels, up.pixels);

    // An arrow turned a quarter points right: its tip's side is covered, the other is not.
    ASSERT_TRUE(ParsePictureSpec(u"arrow 40x40 fill=#FFFFFF angle=90", spec, &error));
    const platform::Image arrow = DrawPicture(spec, false);
    // Row 20 is the middle and column 36 is near the right edge; above 128 means more than half
    // covered, which leaves room for a smoothed edge.
    EXPECT_GT(arrow.pixels[20 * 40 + 36] >> 24, 128u);
    EXPECT_EQ(arrow.pixels[20 * 40 + 1] >> 24, 0u);
    EXPECT_EQ(arrow.pixels[8 * 40 + 4] >> 24, 0u);  // no head on the left

    // One fault each: an unknown shape, no width, too great a height, a colour without #, an
    // unknown option, an open quote and an unknown format.
    const char16_t* bad[] = {u"hexagon 10x10", u"box 0x10", u"box 10x3000", u"box 10x10 fill=red",
                             u"box 10x10 shine=1", u"box 10x10 text=\"open", u"box 10x10 as=gif"};
    for (const char16_t* b : bad) EXPECT_FALSE(ParsePictureSpec(b, spec, &error)) << platform::Utf16ToUtf8(b);
    // A position and a plain word must stay ordinary values and not be reported as badly written
    // pictures.
    EXPECT_FALSE(LooksLikePicture(u"{10,20}"));
    EXPECT_FALSE(LooksLikePicture(u"宋体"));
    EXPECT_TRUE(LooksLikePicture(u"clear 8x8"));
}

// Each row rewrites b.manifest beside an unchanged a.manifest and runs the tool, which must exit
// with 1, name the reason and leave no package.
TEST(DefaultSkinManifest, RefusedSkins) {
    TempDevice dev;
    struct Row {
        std::string manifest;
        std::string reason;
    };
    // Each reason is a piece of the message looked for in the tool's error output. In the first
    // row "baa" and "aab" are different names with the same letters, and still collide.
    const Row rows[] = {
        {"baa = 2\n", "b.manifest line 1: \"baa\" collides with the name \"aab\" of a.manifest line 1"},
        {"aab = 2\n", "\"aab\" is given twice"},
        {"高 = {0,0,10,101}\n", "a label 101 pixels high"},
        {"主_方向_个数 = 0\n", "1 to 360"},
        {"主_方向_个数 = 361\n", "1 to 360"},
        {"主_方向_个数 = 7x\n", "1 to 360"},
        {"图 = box 10x10 shine=1\n", "b.manifest line 1: unknown picture option shine"},
        {"图_{0..} = box 10x10\n", "number range"},
        {"图_{3..1} = 1\n", "number range"},
        {"图_{a|b} = {n+1}\n", "n is a word here"},
        {"图_{0..1}_{2..3} = 1\n", "one range"},
        {"\n图 = button box 10x10\n", "b.manifest line 2: \"图_正常\" is given twice"},
        {"day/../x.png = box 4x4\n", "inside its folder"},
    };
    dev.WriteFile("src/a.manifest", "aab = 1\n图_正常 = 1\n");
    for (const Row& r : rows) {
        dev.WriteFile("src/b.manifest", r.manifest);
        const std::string out = dev.Root() + "/out";
        const ToolRun run = RunTool(VKR_MKSKIN, {"default", out, "--source", dev.Root() + "/src"}, dev.Root());
        // Exactly 1 is a refusal; a tool that did not start or was killed would give -1.
        EXPECT_EQ(run.status, 1) << r.manifest;
        EXPECT_NE(run.err.find(r.reason), std::string::npos) << r.manifest << " -> " << run.err;
        // All rows share this output folder, and the run that succeeds comes after them, so a
        // package found here was left by a refused run.
        EXPECT_FALSE(fs::exists(out + "/RES_800x480.lds")) << r.manifest;
    }
    // A rectangle marked as no label may be taller; a skin-folder picture becomes a file.
    dev.WriteFile("src/b.manifest", "area 高 = {0,0,10,300}\nnight/导航.png = round 16x16 fill=#00FF00\n");
    // The rectangle is 300 high, yet passes because of "area"; without that word a height of 101
    // was refused above.
    const ToolRun ok = RunTool(VKR_MKSKIN, {"default", dev.Root() + "/out", "--source", dev.Root() + "/src"}, dev.Root());
    EXPECT_EQ(ok.status, 0) << ok.err;
    // A name with a folder in it is written as a file of its own under RES_800x480; the PNG type
    // is passed to the decoder below.
    const std::vector<uint8_t> png = ReadBytes(dev.Root() + "/out/RES_800x480/night/导航.png");
    EXPECT_NE(platform::DecodeImage(3, png.data(), png.size()), nullptr);
    // The day folder is made although no line of either manifest puts a picture in it.
    EXPECT_TRUE(fs::is_directory(dev.Root() + "/out/RES_800x480/day"));
}

}  // namespace
