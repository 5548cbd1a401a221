// LRC files (GBK, or UTF-16 with its mark) parsed on the lyric's thread, then read at
// play times the input gives.
#include "fuzz_support.h"
#include "media/lyric.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SetUp();
    fuzz::Input in(data, size);
    const int length = static_cast<int>(in.U32() & 0x7FFFFFF);
    const int t1 = static_cast<int>(in.U32()), t2 = static_cast<int>(in.U16()) * 100;
    fuzz::WriteProgramFile("song.lrc", in.Rest(), in.RestSize());
    CLyric lyric;
    lyric.Load(fuzz::ProgramDevicePath("song.lrc"), length);
    int start, end, index;
    for (int t : {0, t1, t2, -1, length, 0x7FFFFFFF}) lyric.GetLine(t, start, end, index);
    return 0;
}
