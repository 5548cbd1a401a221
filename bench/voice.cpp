// Time from queueing a prompt to its first samples reaching the audio device, through the
// voice thread's 40 ms pass, the clip pack and the sound output (capture backend).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/appcore/app_core.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/fs.h"
#include "voice/voice_pack_format.h"

namespace {

void BM_QueuePromptToFirstSample(benchmark::State& state) {
    char tmpl[] = "/tmp/vkr-bench-voice-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = std::string(tmpl) + "/root", program = root + "/vkr";
    std::filesystem::create_directories(program);
    platform::fs::Configure(program, root);
    const WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    const std::vector<uint8_t> pack =
        BuildVoicePack(format, {VoiceClip{u"di", std::vector<uint8_t>(28 * 128, 0x40)}});  // 81 ms, whole buffers
    platform::fs::WriteFileAtomic(program + "/voice.dat", pack.data(), pack.size());

    platform::CaptureAudio audio;
    {
        CAppCore core(platform::SystemClock());
        int round = 0;
        for (auto _ : state) {
            const size_t before = audio.TotalWrites();
            core.QueuePrompt(226, 0);
            if (!audio.WaitForWrites(before + 1, 5000)) state.SkipWithError("nothing was played");
            state.PauseTiming();
            audio.WaitForWrites(before + 28, 5000);  // the whole clip, before the next round
            // Queue at varying points of the thread's 40 ms pass.
            std::this_thread::sleep_for(std::chrono::milliseconds(7 * (++round) % 40));
            state.ResumeTiming();
        }
    }
    platform::fs::Configure();
    std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_QueuePromptToFirstSample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
