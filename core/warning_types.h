// The warning-type name table: the four camera families, then the sixteen road features,
// each a type code and its name. The capture screen, the pickers, the point data manager
// and the main screen's type picture use it.
#pragma once

#include <cstdint>

struct WARNING_TYPE_NAME {
    uint16_t wCode;
    const char16_t* pszName;
};

inline constexpr int kWarningTypeCount = 20;
inline constexpr WARNING_TYPE_NAME kWarningTypeNames[kWarningTypeCount] = {
    {1, u"闯红灯照相"}, {12, u"固定测速"},     {23, u"流动测速区"}, {34, u"高架桥上测速"},
    {81, u"电子监控"},   {82, u"禁止临时停车"}, {83, u"压线拍照"},   {84, u"单向道"},
    {90, u"公车专用道"}, {108, u"收费站"},      {109, u"休息站"},    {107, u"加油站"},
    {110, u"隧道"},      {98, u"学校路段"},     {93, u"易肇事路段"}, {89, u"铁路道口"},
    {115, u"高速出口"},  {121, u"急转弯路段"},  {127, u"山区路段"},  {128, u"冰雪路段"},
};
