/*
 * Maps a box type to the buttons it shows: where each sits, its two pictures and the answer it
 * gives. Positions depend on the number of buttons, so OK/Cancel and Yes/No share the same two
 * point items. The texts are literals, so the views in a returned vector stay valid.
 */
#include "skin/skin_msgbox_buttons.h"

#include "core/message_sink.h"

namespace {

constexpr platform::StringView kOkNormal = u"对话框_确定_正常", kOkPressed = u"对话框_确定_按下";
constexpr platform::StringView kCancelNormal = u"对话框_取消_正常", kCancelPressed = u"对话框_取消_按下";
constexpr platform::StringView kYesNormal = u"对话框_是_正常", kYesPressed = u"对话框_是_按下";
constexpr platform::StringView kNoNormal = u"对话框_否_正常", kNoPressed = u"对话框_否_按下";

}  // namespace

std::vector<MsgBoxButtonSpec> MessageBoxButtons(int type) {
    switch (type) {
    case MB_TYPE_OK:
        return {{1, u"对话框_1个按钮_位置1", kOkNormal, kOkPressed, ID_OK}};
    case MB_TYPE_OKCANCEL:
        return {{1, u"对话框_2个按钮_位置1", kOkNormal, kOkPressed, ID_OK},
                {2, u"对话框_2个按钮_位置2", kCancelNormal, kCancelPressed, ID_CANCEL}};
    case MB_TYPE_YESNOCANCEL:
        return {{1, u"对话框_3个按钮_位置1", kYesNormal, kYesPressed, ID_YES},
                {2, u"对话框_3个按钮_位置2", kNoNormal, kNoPressed, ID_NO},
                {3, u"对话框_3个按钮_位置3", kCancelNormal, kCancelPressed, ID_CANCEL}};
    case MB_TYPE_YESNO:
        return {{1, u"对话框_2个按钮_位置1", kYesNormal, kYesPressed, ID_YES},
                {2, u"对话框_2个按钮_位置2", kNoNormal, kNoPressed, ID_NO}};
    // Looks like the plain OK box, but its button answers ID_YES, not ID_OK.
    case MB_TYPE_TIMED:
        return {{1, u"对话框_1个按钮_位置1", kOkNormal, kOkPressed, ID_YES}};
    default:
        return {};
    }
}
