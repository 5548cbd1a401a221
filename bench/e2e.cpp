// What a driver waits for: from the last byte of an RMC sentence written to the receiver's
// pseudo-terminal to the first sample of the prompt it gives handed to the audio device,
// through the port's reader, the GPS manager, the per-fix update and matcher, the prompt
// queue, the voice thread and the clip pack (capture backend, real clock). One drive past
// six cameras, each announced, approached and passed; median and worst over the drive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "drive_rig.h"
#include "road_plan.h"

namespace {

uint64_t NowNs() { return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); }

DrivePlan CameraRow() {
    RoadPlan road;
    for (int k = 0; k < 6; ++k) road.Point(500.0 * k + 450, 16);
    road.Waypoint(0, 60);
    road.Waypoint(3000, 0, 1);
    DrivePlan plan;
    plan.points = road.Points();
    plan.route = road.Route();
    return plan;
}

void BM_RmcToFirstPromptSample(benchmark::State& state) {
    for (auto _ : state) {
        DriveRig rig(CameraRow());
        if (!rig.Error().empty() || !rig.Start(platform::ProcessClock())) {
            state.SkipWithError(rig.Error().c_str());
            return;
        }
        std::vector<double> ms;
        for (size_t i = 0; i < rig.Epochs().size(); ++i) {
            // The last prompt ends: nothing queued, and no sound for more than a pass of the voice thread.
            rig.WaitQuiet(5000);
            do {
                rig.MarkAudio();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } while (rig.FirstWriteAfterMark() != 0);
            rig.SendEpoch(i);
            const uint64_t sent = NowNs();
            if (!rig.WaitForFixes(static_cast<int>(i + 1), 5000)) {
                state.SkipWithError("a fix was not reported");
                return;
            }
            // A prompt is queued before the fix is reported; the voice thread takes it on its
            // next 40 ms pass.
            if (rig.Queued() == 0 && rig.FirstWriteAfterMark() == 0) continue;
            WaitFor([&] { return rig.FirstWriteAfterMark() != 0; }, 1000);
            const uint64_t heard = rig.FirstWriteAfterMark();
            if (heard >= sent) ms.push_back(static_cast<double>(heard - sent) / 1e6);
        }
        if (ms.empty()) {
            state.SkipWithError("nothing was said");
            return;
        }
        std::sort(ms.begin(), ms.end());
        state.SetIterationTime(ms[ms.size() / 2] / 1000.0);
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
        state.counters["prompts"] = static_cast<double>(ms.size());
    }
}
BENCHMARK(BM_RmcToFirstPromptSample)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
