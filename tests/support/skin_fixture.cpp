/*
 * Puts skin packages where the skin store looks for them and clears the store and folder around a
 * test. The overloads build on each other: items go into a writer, the writer builds bytes, and
 * the bytes are written to the file.
 */
#include "support/skin_fixture.h"

#include <gtest/gtest.h>

#include "platform/base/fs.h"
#include "skin/skin_folder.h"
#include "skin/skin_store.h"

std::string SkinPackageFile(const TempDevice& dev) {
    return dev.Program() + "/" + platform::Utf16ToUtf8(SkinStore::PackageName());
}

void WriteSkinPackage(const TempDevice& dev, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(platform::fs::WriteFileAtomic(SkinPackageFile(dev), bytes.data(), bytes.size()));
}

void WriteSkinPackage(const TempDevice& dev, const SkinPackageWriter& writer) {
    std::string error;
    const std::vector<uint8_t> bytes = writer.Build(&error);
    // An empty result is the writer's sign of failure. ASSERT leaves this function alone: the
    // failure is recorded, but the calling test runs on.
    ASSERT_FALSE(bytes.empty()) << error;
    WriteSkinPackage(dev, bytes);
}

void WriteSkinPackage(const TempDevice& dev, SkinItems items) {
    SkinPackageWriter writer;
    std::string error;
    for (const auto& [name, value] : items) ASSERT_TRUE(writer.AddText(name, value, &error)) << error;
    WriteSkinPackage(dev, writer);
}

void WriteCoreSkin(const TempDevice& dev) {
    WriteSkinPackage(dev, {{u"叠加_固定_默认悬浮位置", u"{120,40}"},
                           {u"叠加_雷达_默认悬浮位置", u"{300,40}"},
                           {u"主_速度悬浮_位置", u"{600,20}"}});
}

FreshSkinState::FreshSkinState() {
    GetSkinStore().Free();
    GetSkinFolder().Reset();
}

FreshSkinState::~FreshSkinState() {
    GetSkinStore().Free();
    GetSkinFolder().Reset();
}
