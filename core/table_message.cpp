/*
 * Keeps the notices in a constant table and shows one by its code. The display function uses the
 * same lookup as outside callers and opens no box when that comes back empty.
 */
#include "core/table_message.h"

#include "core/message_sink.h"

namespace {

struct TableMessage {
    int code;
    const char16_t* text;
};

constexpr TableMessage kMessages[] = {
    {0, u"InitGPS Failed!\r\n"},
    {1, u"启动失败，请确认是否正确安装了导航系统！"},
    {2, u"导航Ⅱ不存在，请确认config.ini文件内容是否正确！"},
    {3, u"创建用户信息目录失败，请确认存储卡是否可写！"},
    {4, u"SD卡被异常拔出！请插入SD卡后重新运行。"},
    {5, u"请在构造函数中给m_strBackgroundFile赋值！"},
    {8, u"确定要删除此警示点吗?"},
    {9, u"无法存储数据，请检查存储卡是否设置了写保护！"},
    {10, u"确定要撤销上一次的自定义警示点吗?"},
    {11, u"确定要撤销对前一个警示点的修改吗"},
    {12, u"确定要恢复上次删除的警示点吗？"},
    {13, u"找不到适合的UI配置！"},
};

}  // namespace

platform::StringView GetTableMessageText(int code) {
    // Codes have gaps, so rows are matched by value and not by index: code 8 is at index 6.
    for (const TableMessage& row : kMessages)
        if (row.code == code) return row.text;
    return {};
}

int ShowTableMessage(int code, int boxType) {
    const platform::StringView text = GetTableMessageText(code);
    // An empty text stands for an unknown code, so a row needs a non-empty text to be shown.
    if (text.empty()) return -1;
    return ShowStandardNotice(text, boxType);
}
