// The overlay share: the shared block's bytes as an outside reader sees them (a second
// mapping of the same POSIX object), its BMP, the size limit and the server messages.
#include "app/overlay_share.h"

#include <gtest/gtest.h>

#include "platform/window/window_headless.h"
#include "support/ipc_prefix.h"

namespace {

// Checks what COverlayShare leaves in shared memory by decoding raw bytes from a separate mapping,
// never by asking the writer. SetUp maps the reader first; a test then opens the share, writes and
// compares offsets. The block holds the text in bytes 0..15, four 32-bit numbers from 16, the
// bitmap's place at 32 and 36, the file's length in 16 bits at 40 and the file itself from 42. The
// server messages are read from the headless display instead.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class OverlayShareTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_reader.Open("VKR_Overlay_Share_Memory", OverlayShareLayout::kSize)); }
    // The block as another program maps it.
    const uint8_t* Block() { return m_reader.Data(); }

    // Declared first, so it is in place before the share and the reader are built and outlives
    // both.
    ScopedIpcPrefix m_ipc{{"VKR_Overlay_Share_Memory"}, {"VKR_Overlay_Share_Mutex"}};
    platform::HeadlessDisplay m_display;
    COverlayShare m_share;
    platform::ipc::SharedMemory m_reader;
};

TEST_F(OverlayShareTest, NothingIsWrittenBeforeOpenAndASecondOpenChangesNothing) {
    EXPECT_EQ(m_share.WriteText(u"A", 1, 2, 3, 4), 0);
    platform::Surface s(2, 2);
    EXPECT_EQ(m_share.WriteBitmap(s, 0, 0, 2, 2), 0);
    // Dirties a byte through the reader beforehand, so the zero read after Open can only come from
    // Open clearing the block.
    m_reader.Data()[100] = 0x5A;
    ASSERT_EQ(m_share.Open(), 1);
    EXPECT_EQ(Block()[100], 0);  // zeroed on open
    EXPECT_EQ(m_share.WriteText(u"AB", 7, 0, 0, 0), 1);
    // A refused second Open must not clear again: the text and the 7 written before it are still
    // there.
    EXPECT_EQ(m_share.Open(), 0);
    EXPECT_EQ(U16(Block()), u'A');
    EXPECT_EQ(U32(Block() + 16), 7u);
}

TEST_F(OverlayShareTest, TextIsCutToSevenUnitsAndTheNumbersFollow) {
    ASSERT_EQ(m_share.Open(), 1);
    ASSERT_EQ(m_share.WriteText(u"ABCDEFGHIJ", 1, -2, 3, 4), 1);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(U16(Block() + 2 * i), u'A' + i);
    // Seven units fill bytes 0..13 and the terminating zero takes 14 and 15, right up to the first
    // number at 16.
    EXPECT_EQ(U16(Block() + 14), 0);
    EXPECT_EQ(U32(Block() + 16), 1u);
    EXPECT_EQ(static_cast<int32_t>(U32(Block() + 20)), -2);
    EXPECT_EQ(U32(Block() + 24), 3u);
    EXPECT_EQ(U32(Block() + 28), 4u);
}

TEST_F(OverlayShareTest, ABitmapIsACompleteBottomUpBmpFileAtItsPlace) {
    ASSERT_EQ(m_share.Open(), 1);
    platform::Surface s(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) s.Row(y)[x] = 0x010203u * static_cast<uint32_t>(1 + x + 3 * y);
    // The last four arguments are left, top, right and bottom: 12 - 10 and 22 - 20 give the 2 x 2
    // block.
    ASSERT_EQ(m_share.WriteBitmap(s, 10, 20, 12, 22), 1);  // a 2 x 2 block of the 3 x 2 picture
    const uint8_t* b = Block();
    EXPECT_EQ(U32(b + 32), 10u);
    EXPECT_EQ(U32(b + 36), 20u);
    // 54 bytes of headers (14 + 40) and two rows of 3 pixels at 4 bytes each, 24 in all. The file
    // keeps the picture's full width of 3 although the block is 2 wide.
    EXPECT_EQ(U16(b + 40), 54 + 24);
    const uint8_t* f = b + 42;
    EXPECT_EQ(U16(f), 0x4D42);
    EXPECT_EQ(U32(f + 2), 78u);
    EXPECT_EQ(U32(f + 6), 0u);
    EXPECT_EQ(U32(f + 10), 54u);
    const uint8_t* info = f + 14;
    const uint32_t expected[] = {40, 3, 2};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(U32(info + 4 * i), expected[i]);
    EXPECT_EQ(U16(info + 12), 1);
    EXPECT_EQ(U16(info + 14), 32);
    EXPECT_EQ(U32(info + 16), 0u);
    EXPECT_EQ(U32(info + 20), 24u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(U32(info + 24 + 4 * i), 0u);
    // 42 + 54 = 96. Each source pixel has its own multiple of 0x010203, so a swapped row or column
    // would show: the bottom row starts with 4, the top row with 1.
    const uint8_t* px = b + 96;
    // The file's first row is the picture's bottom row; the block leaves column 2 black.
    EXPECT_EQ(U32(px), 0x010203u * 4);
    EXPECT_EQ(U32(px + 4), 0x010203u * 5);
    EXPECT_EQ(U32(px + 8), 0u);
    EXPECT_EQ(U32(px + 12), 0x010203u * 1);
}

TEST_F(OverlayShareTest, AFileOverSixtyThousandBytesIsRefusedAndTold) {
    ASSERT_EQ(m_share.Open(), 1);
    platform::Surface fits(2, 7493);  // 59944 pixel bytes: a 59998-byte file
    ASSERT_EQ(m_share.WriteBitmap(fits, 0, 0, 2, 7493), 1);
    EXPECT_EQ(U16(Block() + 40), 59998);
    // 7 x 4 x 2141 + 54 = 60002. With 4-byte pixels file sizes go in steps of 4, so 59998 and
    // 60002 are the nearest sizes on either side of 60000.
    platform::Surface over(7, 2141);  // a 60002-byte file
    EXPECT_EQ(m_share.WriteBitmap(over, 5, 5, 7, 2141), 0);
    EXPECT_EQ(U16(Block() + 40), 59998);  // the block is left as it was
    EXPECT_EQ(U32(Block() + 32), 0u);
    const auto boxes = m_display.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"图像超出预定大小：60002");
}

// The share is not opened here: telling the server needs its window, not the block. The first call
// finds no window and posts nothing, so exactly two messages are expected.
TEST_F(OverlayShareTest, TheServerIsToldByRegisteredMessagesWhenItIsThere) {
    EXPECT_EQ(m_share.ShowOverlay(), 0);
    const auto server = m_display.AddProgramWindow({u"CWQNServer", u"WQNServer", {0, 0, 1, 1}, 99, 0, false});
    EXPECT_EQ(m_share.ShowOverlay(), 1);
    EXPECT_EQ(m_share.EndShow(), 1);
    const auto posted = m_display.ForeignMessages();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].window, server);
    // Registering the same name again yields the same number, so the test needs no constant from
    // the share.
    EXPECT_EQ(posted[0].message, platform::RegisterWindowMessage(u"UM_WQN_SHOW"));
    EXPECT_EQ(posted[1].message, platform::RegisterWindowMessage(u"UM_WQN_ENDSHOW"));
    EXPECT_GE(posted[0].message, platform::kMsgRegisteredFirst);
    EXPECT_NE(posted[0].message, posted[1].message);
}

}  // namespace
