/*
 * Checks that a message code picks its row's text, that the box shows it with the given type, and
 * that the pressed button comes back, while a code without a row opens no box and gives -1.
 */
#include "core/table_message.h"

#include <gtest/gtest.h>

#include "support/scripted_messages.h"

namespace {

TEST(TableMessage, ShowsTheRowTextWithTheBoxTypeAndReturnsTheButton) {
    ScriptedMessages messages;
    messages.Answer({ID_YES});
    EXPECT_EQ(ShowTableMessage(TABLE_MSG_CONFIRM_DELETE, MB_TYPE_YESNO), ID_YES);
    EXPECT_EQ(ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK), ID_OK);
    EXPECT_EQ(messages.Take(), (std::vector<ShownMessage>{{u"确定要删除此警示点吗?", MB_TYPE_YESNO},
                                                          {u"无法存储数据，请检查存储卡是否设置了写保护！", MB_TYPE_OK}}));
}

TEST(TableMessage, CodesWithoutARowShowNothing) {
    ScriptedMessages messages;
    // 6 and 7 are gaps between codes that have rows, so a range check alone would not be enough.
    for (int code : {-1, 6, 7, 14}) {
        EXPECT_TRUE(GetTableMessageText(code).empty()) << code;
        EXPECT_EQ(ShowTableMessage(code, MB_TYPE_OK), -1) << code;
    }
    EXPECT_TRUE(messages.Take().empty());
    EXPECT_EQ(GetTableMessageText(0), u"InitGPS Failed!\r\n");
    EXPECT_EQ(GetTableMessageText(11), u"确定要撤销对前一个警示点的修改吗");
    EXPECT_EQ(GetTableMessageText(12), u"确定要恢复上次删除的警示点吗？");
}

}  // namespace
