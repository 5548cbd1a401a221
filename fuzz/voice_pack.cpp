// The voice clip pack loaded from the program folder, and the split of a prompt text into
// its clips (the text from the input's first bytes, as UTF-16).
#include "fuzz_support.h"
#include "voice/voice_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    const size_t units = in.U8() % 32;
    platform::String text;
    for (size_t i = 0; i < units; ++i) text.push_back(static_cast<char16_t>(in.U16()));
    fuzz::WriteProgramFile("voice.dat", in.Rest(), in.RestSize());
    CVoicePack pack;
    if (!pack.Load(fuzz::ProgramDevicePath("voice.dat"))) return 0;
    std::vector<uint32_t> clips;
    pack.SplitText(text, clips);
    for (uint32_t i = 0; i < pack.GetClipCount() && i < 8; ++i) {
        const platform::String name = pack.GetClipName(i);
        pack.FindClip(name);
        pack.SplitText(name + text, clips);
    }
    return 0;
}
