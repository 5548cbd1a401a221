// The skin package read from the program folder: the record table and its index, every
// typed getter, and the package's pictures decoded from their item values.
#include "fuzz_support.h"
#include "platform/base/text.h"
#include "skin/skin_items.h"
#include "skin_names.h"
#include "skin/skin_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    GetSkinStore().Free();
    fuzz::WriteProgramFile(platform::Utf16ToUtf8(SkinStore::PackageName()), data, size);
    if (!OpenSkinPackage()) return 0;
    POINT point;
    RECT rect;
    GetSkinPoint(point, fuzz::kSkinPointName);
    GetSkinPoint2(point, fuzz::kSkinPointName, 1);
    GetSkinRect(rect, fuzz::kSkinRectName);
    GetSkinRect2(rect, fuzz::kSkinRectName);
    GetSkinInt(fuzz::kSkinIntName);
    GetSkinInt2(fuzz::kSkinIntName);
    GetSkinColor(fuzz::kSkinColorName);
    GetSkinColor2(fuzz::kSkinColorName);
    GetSkinPair(fuzz::kSkinPairName);
    GetSkinItem(u"不存在的项目");
    for (const char16_t* name : {fuzz::kSkinImageName, fuzz::kSkinIconName, fuzz::kSkinPointName}) {
        const platform::String value = GetSkinItem2(name);
        std::unique_ptr<platform::Image> image = LoadPackageImage(value);
    }
    GetSkinStore().Free();
    return 0;
}
