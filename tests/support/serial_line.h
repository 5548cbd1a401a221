// Serial lines for tests: a folder of COM nodes ($VKR_DEV_DIR points at it while the object
// lives) and pseudo-terminals linked there, whose master end plays the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "platform/io/pty.h"

class TempDevDir {
public:
    TempDevDir();
    ~TempDevDir();
    TempDevDir(const TempDevDir&) = delete;
    TempDevDir& operator=(const TempDevDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Node(int com) const { return m_path + "/COM" + std::to_string(com); }

private:
    std::string m_path;
    std::string m_oldEnv;
    bool m_hadEnv = false;
};

// A device line on COM<n>: the program under test opens the node, the test writes and
// reads the master.
class FakeLine {
public:
    FakeLine(const TempDevDir& dir, int com);
    // A line linked at `node` (a program folder's dev/COM1).
    explicit FakeLine(const std::string& node);
    ~FakeLine();

    void Send(std::string_view bytes);
    // Whatever reaches the master within `ms` (the first bytes end the wait early when
    // `untilBytes` is reached).
    std::string Receive(int ms, size_t untilBytes = SIZE_MAX);
    // The rate the program set on the line, as the master sees it.
    uint32_t Baud() const;
    // Closes the master: the program's side sees a hang-up.
    void HangUp() { m_pty.CloseMaster(); }
    platform::Pty& Pty() { return m_pty; }
    const std::string& Node() const { return m_node; }

private:
    platform::Pty m_pty;
    std::string m_node;
};

// A receiver that never pauses, on a line's master: a thread writes epoch after epoch at a
// fixed byte rate, as a receiver on a fast line (or a wrong-baud one) does, whether or not the
// reader keeps up; an epoch the line has no room for is dropped, as a real line drops it.
// Epoch i (GGA, GSA, two GSV, RMC) puts i in its latitude (see EpochOf), so that whatever
// a reader made of the stream tells how far along it is.
class StreamingReceiver {
public:
    StreamingReceiver(platform::Pty& line, uint32_t bytesPerSecond);
    ~StreamingReceiver() { Stop(); }
    StreamingReceiver(const StreamingReceiver&) = delete;
    StreamingReceiver& operator=(const StreamingReceiver&) = delete;
    void Stop();

    int Sent() const { return m_sent; }  // epochs the line took whole
    int LastSent() const { return m_last; }  // the last of them; -1 before the first
    int Dropped() const { return m_dropped; }
    uint64_t BytesSent() const { return m_bytes; }
    static std::string Epoch(int i);
    // The epoch of a latitude from Epoch's sentences (degrees, or the NMEA field "ddmm.mmmm").
    static int EpochOf(double latitude);
    static int EpochOfField(std::string_view ddmm);
    // The last epoch whose RMC is whole in `text`; -1 when there is none.
    static int LastEpochIn(std::string_view text);

private:
    void Run(uint32_t bytesPerSecond);

    platform::Pty& m_line;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0}, m_dropped{0}, m_last{-1};
    std::atomic<uint64_t> m_bytes{0};
    std::thread m_thread;
};

// Reads `path` as a whole.
std::string ReadWholeFile(const std::string& path);
