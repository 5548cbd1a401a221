// prevset.dat read by the central object as it is built (its step that loads the user's
// settings), with the registry values beside it.
#include "app/appcore/app_core.h"
#include "fuzz_support.h"
#include "platform/base/clock.h"
#include "skin/skin_store.h"
#include "tools/mkskin/skin_package_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::SetUp();
        SkinPackageWriter skin;
        skin.AddText(u"叠加_固定_默认悬浮位置", u"{120,40}");
        skin.AddText(u"叠加_雷达_默认悬浮位置", u"{300,40}");
        skin.AddText(u"主_速度悬浮_位置", u"{600,20}");
        return skin.WriteFile(fuzz::ProgramFile(platform::Utf16ToUtf8(SkinStore::PackageName())));
    }();
    if (!ready) __builtin_trap();
    fuzz::WriteProgramFile("prevset.dat", data, size);
    platform::FakeClock clock{1000};
    CAppCore core(clock);
    return 0;
}
