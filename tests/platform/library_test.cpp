#include "platform/base/library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lib = platform::library;

namespace {

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override { lib::ResetStandIns(); }
};

TEST_F(LibraryTest, TextConversionStandIn) {
    lib::Handle h = lib::Load(u"STRCONV_WCE.DLL");
    ASSERT_NE(h, nullptr);
    auto open = reinterpret_cast<lib::IconvOpenFn>(lib::Find(h, "iconv_open"));
    auto conv = reinterpret_cast<lib::IconvFn>(lib::Find(h, "iconv"));
    auto close = reinterpret_cast<lib::IconvCloseFn>(lib::Find(h, "iconv_close"));
    ASSERT_TRUE(open && conv && close);
    EXPECT_EQ(lib::Find(h, "iconvx"), nullptr);
    EXPECT_EQ(open("ucs-2", "no-such-code"), nullptr);

    void* cd = open("ucs-2", "gbk");
    ASSERT_NE(cd, nullptr);
    char in[] = "\xCB\xCE\xCC\xE5";  // 宋体
    char out[8] = {};
    // The call gets the addresses of these copies, so it can move them while in and out stay at
    // the start.
    char* ip = in;
    char* op = out;
    size_t il = 4, ol = sizeof out;
    EXPECT_EQ(conv(cd, &ip, &il, &op, &ol), 0u);
    EXPECT_EQ(0, std::memcmp(out, "\x8B\x5B\x53\x4F", 4));  // little-endian, no mark
    // Two GBK characters become two 16-bit units, U+5B8B and U+4F53: 4 of the 8 output bytes are
    // used.
    EXPECT_EQ(ol, 4u);
    close(cd);

    EXPECT_EQ(lib::StandInHandlesOpen(lib::kTextConversionLibrary), 1);
    lib::Release(h);
    EXPECT_EQ(lib::StandInHandlesOpen(lib::kTextConversionLibrary), 0);
    // Loads are counted apart from open handles, so releasing does not lower this.
    EXPECT_EQ(lib::StandInLoads(lib::kTextConversionLibrary), 1);
}

int Answer() { return 42; }

TEST_F(LibraryTest, StandInsReplaceAndRemove) {
    lib::SetStandIn(u"rtsound.dll", {{"StartPlaySound", reinterpret_cast<void*>(&Answer)}});
    // The name differs in case from the registered one and must still match.
    lib::Handle h = lib::Load(u"RtSound.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(lib::Find(h, "StartPlaySound"))(), 42);
    lib::Release(h);

    lib::SetStandIn(lib::kTextConversionLibrary, {});
    EXPECT_EQ(lib::Load(lib::kTextConversionLibrary), nullptr);
    lib::ResetStandIns();
    EXPECT_EQ(lib::Load(u"rtsound.dll"), nullptr);
    lib::Handle back = lib::Load(lib::kTextConversionLibrary);
    EXPECT_NE(back, nullptr);
    lib::Release(back);
}

TEST_F(LibraryTest, SystemLibraryThroughDlopen) {
    lib::Handle h = lib::Load(u"libm.so.6");
    ASSERT_NE(h, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(lib::Find(h, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    lib::Release(h);
    EXPECT_EQ(lib::Load(u"no_such_library.so"), nullptr);
    EXPECT_EQ(lib::Load(u""), nullptr);
    lib::Release(nullptr);
}

}  // namespace
