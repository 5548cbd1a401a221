// The radar module's side of the line: runs a script's steps on a file descriptor (a
// pseudo-terminal master, or a serial device) and reads what the program sends back: the
// answers to queries and the date and time frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/radarsim/radar_script.h"

namespace radarsim {

// A frame the program sent: the 9-byte date or time frame, or anything else.
struct Received {
    enum Kind { Answer, Date, Time, BadFrame, Stray } kind;
    std::string bytes;
    int a = 0, b = 0, c = 0;  // Date: year - 2000, month, day; Time: hour, minute, second
};

class Simulator {
public:
    static constexpr uint32_t kAnswerWaitMs = 1000;

    // `fd` stays the caller's; it should be non-blocking. `log` gets one line per event.
    explicit Simulator(int fd, std::function<void(std::string_view)> log = {});

    // Runs the steps (until `stop`). 0 when every write went through and every query was
    // answered within kAnswerWaitMs, else 1.
    int Run(const std::vector<Step>& steps, const std::atomic<bool>& stop);
    // Reads what the program sends for `ms` (or until `stop`).
    void Listen(uint32_t ms, const std::atomic<bool>& stop);

    const std::vector<Received>& ReceivedFrames() const { return m_received; }
    int Answers() const { return m_answers; }

private:
    bool Send(std::string_view bytes);
    // Reads for up to `ms`; returns early once the answer count passes `untilAnswers`.
    void Pump(uint32_t ms, const std::atomic<bool>& stop, int untilAnswers = -1);
    void Decode();
    void Log(const std::string& line);

    int m_fd;
    std::function<void(std::string_view)> m_log;
    std::string m_in;
    std::vector<Received> m_received;
    int m_answers = 0;
};

// Hex bytes separated by blanks ("AA 54").
std::string HexBytes(std::string_view bytes);

}  // namespace radarsim
