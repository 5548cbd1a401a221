// The message table's questions and notices keep the standard box once the skinned box
// shows every other notice.
#include <gtest/gtest.h>

#include "../skin/skin_ui_fixture.h"
#include "core/message_sink.h"
#include "core/table_message.h"
#include "skin/skin_msgbox.h"

namespace {

class TableMessageBoxTest : public SkinUiTest {};

TEST_F(TableMessageBoxTest, TableTextsGoToTheStandardBox) {
    SkinUiPackage().Image(u"对话框_底图", 400, 200, 0xFF404040).Write(m_dev);
    SkinMessageSink skinned;
    IMessageSink* previous = SetMessageSink(&skinned);
    m_display.AnswerMessageBoxes({platform::kIdYes});
    EXPECT_EQ(ShowTableMessage(TABLE_MSG_CONFIRM_DELETE, MB_TYPE_YESNO), ID_YES);
    EXPECT_EQ(ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK), ID_OK);
    SetMessageSink(previous);
    const auto boxes = m_display.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, GetTableMessageText(TABLE_MSG_CONFIRM_DELETE));
    EXPECT_EQ(boxes[1].text, u"无法存储数据，请检查存储卡是否设置了写保护！");
}

}  // namespace
