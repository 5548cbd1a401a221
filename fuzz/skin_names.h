// The item names the skin seed package holds and the skin target looks up.
#pragma once

namespace fuzz {
inline constexpr const char16_t* kSkinPointName = u"叠加_固定_默认悬浮位置";
inline constexpr const char16_t* kSkinRectName = u"主_窗口_矩形";
inline constexpr const char16_t* kSkinIntName = u"主_字号";
inline constexpr const char16_t* kSkinColorName = u"主_文字_颜色";
inline constexpr const char16_t* kSkinPairName = u"主_配对";
inline constexpr const char16_t* kSkinImageName = u"主_背景";
inline constexpr const char16_t* kSkinIconName = u"主_图标";
}  // namespace fuzz
