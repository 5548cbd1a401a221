// Runs the mkskin program: a manifest built into a package the program reads, the listing
// that builds the same package again, the manifests it refuses; and the repository's key
// manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "platform/base/text.h"
#include "skin/skin_items.h"
#include "skin/skin_package.h"
#include "support/skin_fixture.h"
#include "support/temp_device.h"
#include "support/tool_run.h"
#include "tools/mkskin/skin_manifest.h"
#include "tools/mkskin/skin_package_writer.h"

namespace {

// Gives a test its own device folder, with Path and Spit taking names relative to the root. The
// program folder is "vkr" below that root, so a package built there can be read by the skin
// functions in the test process itself. fresh is constructed after dev and destroyed before it.
class MkSkinTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dev.Root() + "/" + name; }
    void Spit(const std::string& name, const std::string& bytes) { dev.WriteFile(name, bytes); }
    ToolRun Tool(const std::vector<std::string>& args) { return RunTool(VKR_MKSKIN, args, dev.Root()); }

    TempDevice dev;
    FreshSkinState fresh;
};

// Repeatable filler, for seed 7 the bytes 1, 8, 15 and so on, cut to eight bits. It is no real
// image, so a build that takes it must go by the file's extension and not by its content.
std::string Bytes(size_t n, int seed) {
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>(i * seed + 1);
    return b;
}

TEST_F(MkSkinTest, BuildsWhatTheProgramReadsAndListsItBack) {
    const std::string png = Bytes(300, 7), bmp = Bytes(40, 3);
    Spit("src/img/a.png", png);
    Spit("src/img/b.BMP", bmp);
    // Covers what the reader has to tolerate: a byte order mark, a comment, a blank line, CR LF,
    // spaces around names and values, an empty value, a space after "@" and an extension in
    // capitals. Image paths are relative to the manifest's folder, so img/a.png is src/img/a.png.
    Spit("src/skin.manifest",
         "\xEF\xBB\xBF# demo\n"
         "\n"
         "对话框_字体 = 宋体\r\n"
         "主_速度悬浮_位置={20,20}\n"
         "  空值 =   \n"
         "对话框_底图 = @img/a.png\n"
         "按钮 = @ img/b.BMP\n");
    const std::string package = dev.Program() + "/RES_800x480.lds";
    ToolRun build = Tool({"build", Path("src/skin.manifest"), package});
    ASSERT_EQ(build.status, 0) << build.err;

    EXPECT_EQ(GetSkinItem(u"对话框_字体"), u"宋体");
    POINT pt;
    EXPECT_EQ(GetSkinPoint(pt, u"主_速度悬浮_位置"), 1);
    EXPECT_EQ(pt.x, 20);
    EXPECT_EQ(GetSkinItem(u"空值"), u"");
    // The package starts with a 4-byte count and the five records; the image bytes follow in the
    // order of the items.
    const size_t blobs = 4 + 5 * kSkinRecordSize;
    // An image item's value is type, offset and size. The PNG has type 3 and starts right after
    // the records; the BMP has type 0 and starts 300 bytes later, where the PNG ends.
    EXPECT_EQ(GetSkinItem(u"对话框_底图"), platform::Format(u"3|%d|300", static_cast<int>(blobs)));
    EXPECT_EQ(GetSkinItem(u"按钮"), platform::Format(u"0|%d|40", static_cast<int>(blobs + 300)));

    // Without --images the listing shows an image item's stored value. With it, the bytes are
    // written out as files and the value becomes "@" and the path, which build can read again.
    ToolRun dump = Tool({"dump", package});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("主_速度悬浮_位置 = {20,20}\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find(platform::Format8("对话框_底图 = 3|%d|300\n", static_cast<int>(blobs))), std::string::npos);

    const std::string images = Path("out");
    dump = Tool({"dump", package, "--images", images});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dev.ReadFile("out/对话框_底图.png"), png);
    EXPECT_EQ(dev.ReadFile("out/按钮.bmp"), bmp);
    EXPECT_NE(dump.out.find("按钮 = @" + images + "/按钮.bmp\n"), std::string::npos) << dump.out;

    Spit("again.manifest", dump.out);
    ASSERT_EQ(Tool({"build", Path("again.manifest"), Path("again.lds")}).status, 0);
    // Equal bytes show that the listing keeps the order of the items as well as their names,
    // values and images.
    EXPECT_EQ(dev.ReadFile("again.lds"), dev.ReadFile("vkr/RES_800x480.lds"));
}

TEST_F(MkSkinTest, RefusedManifests) {
    // Makes the GIF case fail on the file's type; none.png below does not exist and fails on
    // reading.
    Spit("a.gif", "GIF89a");
    struct Row {
        std::string manifest;
        std::string reason;
    };
    // Names and values may have 32 units; the first name has 34 and the value 33. Index keys are
    // computed from names, so different names can collide, as "aab" and "baa" do, and a name whose
    // key is 0 is refused too. In the last row C3 opens a two-byte UTF-8 sequence, but 28 cannot
    // continue one.
    const Row rows[] = {
        {std::string(33, 'n') + "x = 1\n", "longer than 32 units"},
        {"name = " + std::string(33, 'v') + "\n", "value of \"name\" is longer than 32 units"},
        {"x = 1\ny = 2\nx = 3\n", "line 3: item name \"x\" is given twice"},
        {"aab = 1\nbaa = 2\n", "share index key 19107896"},
        {"aa = 1\n", "index key 0"},
        {" = 1\n", "empty"},
        {"img = @a.gif\n", "not a BMP, JPEG, PNG, ICO or WBMP file"},
        {"img = @none.png\n", "cannot read"},
        {"img = @\n", "an image item without a file"},
        {"just a line\n", "line 1: no '='"},
        {"x = \xC3\x28\n", "not UTF-8"},
    };
    for (const Row& r : rows) {
        Spit("bad.manifest", r.manifest);
        ToolRun run = Tool({"build", Path("bad.manifest"), Path("bad.lds")});
        EXPECT_EQ(run.status, 1) << r.manifest;
        EXPECT_NE(run.err.find(r.reason), std::string::npos) << r.manifest << " -> " << run.err;
        // The rows share the output name, so a package left behind by one would also fail the
        // next.
        EXPECT_FALSE(std::filesystem::exists(Path("bad.lds"))) << r.manifest;
    }
    EXPECT_EQ(Tool({"build", Path("bad.manifest")}).status, 1);  // usage
}

TEST_F(MkSkinTest, ListsDamagedPackagesWithRemarks) {
    std::vector<uint8_t> p;
    // The count promises five records. Counted from 0, record 1 has no name, record 2 has a key
    // one above the right one, and record 3 repeats the name of record 0.
    AppendLe32(p, 5);
    AppendSkinRecord(p, GetSkinNameSums(u"ok").sum, u"ok", u"1");
    AppendSkinRecord(p, 7, u"", u"nameless");
    AppendSkinRecord(p, static_cast<uint16_t>(GetSkinNameSums(u"ab").sum + 1), u"ab", u"x");
    AppendSkinRecord(p, GetSkinNameSums(u"ok").sum, u"ok", u"2");
    AppendSkinRecord(p, GetSkinNameSums(u"img").sum, u"img", u"3|9999|10");
    // Cuts the last 10 bytes from the copy written to disk, so record 4 is incomplete; p itself
    // stays whole for the second half of the test.
    Spit("damaged.lds", std::string(p.begin(), p.end() - 10));
    ToolRun dump = Tool({"dump", Path("damaged.lds"), "--images", Path("imgs")});
    // Damage is reported in the listing and is not an error: the exit status stays 0 and the whole
    // records are still shown.
    ASSERT_EQ(dump.status, 0) << dump.err;
    for (const char* remark : {"only 4 records are whole", "record 1: empty name", "record 2: key",
                               "record 3: the name is given again"})
        EXPECT_NE(dump.out.find(remark), std::string::npos) << remark << "\n" << dump.out;

    AppendSkinRecord(p, GetSkinNameSums(u"z").sum, u"z", u"");
    // One above the limit of 102400. The file holds just six records, so it is the count in the
    // header that gets it refused.
    WriteLe32(p.data(), 102401);
    Spit("huge.lds", std::string(p.begin(), p.end()));
    ToolRun huge = Tool({"dump", Path("huge.lds")});
    EXPECT_EQ(huge.status, 1);
    EXPECT_NE(huge.err.find("more than 102400"), std::string::npos) << huge.err;
}

// The repository's manifest holds every key the central object and the message box read,
// each in its value's form, and the writer accepts all of its names together.
TEST(SkinKeyManifest, HoldsTheKeysTheProgramReads) {
    std::vector<SkinManifestItem> items;
    std::string error;
    ASSERT_TRUE(LoadSkinManifest(std::string(VKR_SOURCE_DIR) + "/data/skin/demo_skin.manifest", items, &error))
        << error;
    // The form a value must have: non-empty text, {x,y}, four numbers in braces, or a PNG file.
    enum Kind { Text, Point, Rect, Image };
    struct Key {
        const char16_t* name;
        Kind kind;
    };
    const Key keys[] = {
        {u"注册字体1", Text},
        {u"注册字体2", Text},
        {u"注册字体3", Text},
        {u"注册字体4", Text},
        {u"叠加_固定_默认悬浮位置", Point},
        {u"叠加_雷达_默认悬浮位置", Point},
        {u"主_速度悬浮_位置", Point},
        {u"对话框_底图", Image},
        {u"对话框_底图文本区域", Rect},
        {u"对话框_字体", Text},
        {u"对话框_1个按钮_位置1", Point},
        {u"对话框_2个按钮_位置1", Point},
        {u"对话框_2个按钮_位置2", Point},
        {u"对话框_3个按钮_位置1", Point},
        {u"对话框_3个按钮_位置2", Point},
        {u"对话框_3个按钮_位置3", Point},
        {u"对话框_确定_正常", Image},
        {u"对话框_确定_按下", Image},
        {u"对话框_取消_正常", Image},
        {u"对话框_取消_按下", Image},
        {u"对话框_是_正常", Image},
        {u"对话框_是_按下", Image},
        {u"对话框_否_正常", Image},
        {u"对话框_否_按下", Image},
    };
    for (const Key& key : keys) {
        const std::string name = platform::Utf16ToUtf8(key.name);
        auto it = std::find_if(items.begin(), items.end(), [&](const SkinManifestItem& i) { return i.name == key.name; });
        // Stops the test on a missing key, since the checks below dereference the iterator.
        ASSERT_NE(it, items.end()) << name;
        int f[4];
        switch (key.kind) {
            case Text: EXPECT_FALSE(it->value.empty()) << name; break;
            // ScanSkinValue returns how many numbers it read, so 2 or 4 means the form matched in
            // full. f has room for the longer form, and its contents are not used.
            case Point: EXPECT_EQ(ScanSkinValue(it->value, "{%d,%d}", f, 4), 2) << name; break;
            case Rect: EXPECT_EQ(ScanSkinValue(it->value, "{%d,%d,%d,%d}", f, 4), 4) << name; break;
            case Image: EXPECT_EQ(SkinImageTypeOfFile(platform::Utf8ToUtf16(it->imagePath)), 3) << name; break;
        }
    }
    // Names and values within the format's limits, no two sharing an index key. The images
    // are drawn by the demo skin's generator; stand-in bytes here.
    SkinPackageWriter writer;
    // Goes over the whole manifest, not just the keys above, because a clash can come from any two
    // items. An item counts as an image when it has a path.
    for (const SkinManifestItem& item : items) {
        const bool added = item.imagePath.empty() ? writer.AddText(item.name, item.value, &error)
                                                  : writer.AddImage(item.name, SKIN_IMAGE_PNG, {1, 2, 3}, &error);
        EXPECT_TRUE(added) << item.line << ": " << error;
    }
    // An empty result from Build means failure, with the reason in error.
    EXPECT_FALSE(writer.Build(&error).empty()) << error;
}

}  // namespace
