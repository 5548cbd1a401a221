// A drive of the whole engine with its real parts: a program folder made by the project's
// tools (the warning-point database by mkpointdb, the demo voice pack by mkvoicepack, the
// route's receiver data by mknmea), the receiver on one pseudo-terminal and the radar
// module, played by radarsim's script runner, on another, the central object started as the
// main screen starts it, and the sound it hands to the audio device read back as clips.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clip_transcript.h"
#include "app/appcore/app_core.h"
#include "platform/audio/audio_capture.h"
#include "platform/base/clock.h"
#include "support/scripted_messages.h"
#include "support/serial_line.h"
#include "support/step_clock.h"
#include "support/temp_device.h"
#include "tools/mknmea/feed.h"

// Real time run `factor` times faster: a drive of a minute takes 60 / factor seconds and
// every engine sees the minute pass.
class ScaledClock final : public platform::IClock {
public:
    explicit ScaledClock(double factor, uint32_t startTick = 100000);
    uint32_t Tick() override;
    void Sleep(uint32_t ms) override;
    platform::LocalTime Now() override { return platform::SystemClock().Now(); }
    double Factor() const { return m_factor; }

private:
    const double m_factor;
    const uint32_t m_start;
    const std::chrono::steady_clock::time_point m_origin = std::chrono::steady_clock::now();
};

struct DrivePlan {
    std::string points;  // mkpointdb's CSV: kind,heading,type,lat,lon,lat_offset,lon_offset
    std::string route;   // mknmea's CSV: lat,lon,speed_kmh,stop_s
    std::string start = "2026-12-15T07:58:51Z";
    std::string radar;   // radarsim script, times in drive seconds; empty: no module
};

// Host paths of what the build made.
struct RigTools {
    std::string mkpointdb, mknmea, voicePack;
};
RigTools BuiltTools();

class DriveRig {
public:
    enum class Audio { Capture, Device };  // the capture backend, or the real (SDL) one

    explicit DriveRig(const DrivePlan& plan, Audio audio = Audio::Capture);
    ~DriveRig();
    DriveRig(const DriveRig&) = delete;
    DriveRig& operator=(const DriveRig&) = delete;

    // What went wrong while the program folder was made; empty when nothing did.
    const std::string& Error() const { return m_error; }
    const TempDevice& Device() const { return m_dev; }
    const std::vector<mknmea::FeedPiece>& Epochs() const { return m_epochs; }

    // Builds the central object on `clock` and starts it as the main screen and its
    // settings thread do: virtual ports and the receiver's port, the radar link, the
    // database. False (with Error) when a step fails.
    bool Start(platform::IClock& clock);
    CAppCore& Core() { return *m_core; }
    bool Running() const { return m_core != nullptr; }
    // Destroys the central object, as the program's exit does.
    void Stop();

    // Sends epoch `i` to the receiver's line.
    void SendEpoch(size_t i);
    // Fixes the main window was told of.
    int FixesReported() const { return m_fixPosts.load(); }
    bool WaitForFixes(int count, int ms) const;
    // Called on the GPS thread for every fix reported to the main window.
    void OnFix(std::function<void(int fix)> hook) { m_fixHook = std::move(hook); }

    // Sends epochs [from, to) at `factor` times the real pace while the radar module plays
    // its script; `each` runs after each epoch is sent. `stop` ends the drive early.
    void Drive(double factor, const std::function<void(size_t)>& each = {}, size_t from = 0,
               size_t to = SIZE_MAX, const std::atomic<bool>* stop = nullptr);

    // Prompts waiting in the queue.
    size_t Queued();
    // Waits until the queue is empty.
    bool WaitQuiet(int ms);

    // What was heard so far (clips of the demo pack's names, joined).
    std::string Heard() const { return m_transcript.Text(); }
    // Ends the voice thread, sends the last part-filled buffer to the device, and returns
    // all that was heard.
    std::string FinishHearing();
    size_t ClipsHeard() const { return m_transcript.Clips(); }
    // Steady-clock nanoseconds of the first sound handed to the device after MarkAudio.
    void MarkAudio() { m_firstWriteAfterMark = 0; }
    uint64_t FirstWriteAfterMark() const { return m_firstWriteAfterMark.load(); }
    platform::CaptureAudio* Capture() { return m_capture.get(); }
    std::vector<ShownMessage> Notices() { return m_messages.Take(); }

private:
    bool Run(const std::string& program, const std::vector<std::string>& args);
    void OnAudio(size_t device, const uint8_t* data, size_t length);

    std::string m_error;
    TempDevice m_dev;
    TempDevDir m_devDir;
    ScriptedMessages m_messages;
    std::unique_ptr<platform::CaptureAudio> m_capture;
    FakeLine m_receiver;
    std::unique_ptr<FakeLine> m_module;
    std::vector<mknmea::FeedPiece> m_epochs;
    std::string m_radarScript;
    ClipTranscript m_transcript;
    std::vector<bool> m_primed;  // per audio device: its silent primer buffer went by
    std::atomic<uint64_t> m_firstWriteAfterMark{0};
    platform::WindowId m_mainWindow = 0;
    std::atomic<int> m_fixPosts{0};
    std::function<void(int)> m_fixHook;
    std::unique_ptr<CAppCore> m_core;
};

// Whether `text` is what `pattern` describes, in full: "#" stands for one digit, "{word}"
// for one or more repetitions of the word, anything else for itself.
bool MatchesHeard(const std::string& text, const std::string& pattern);
// Non-overlapping occurrences of `what` in `text`.
size_t CountOf(const std::string& text, const std::string& what);

// Polls `cond` for up to `ms` milliseconds.
bool WaitFor(const std::function<bool()>& cond, int ms);

// Bytes of heap the process holds now (the sanitizer's count under AddressSanitizer).
size_t HeapInUse();
// The process's resident memory now (VmRSS), in KiB; 0 when it cannot be read.
size_t ResidentKib();
