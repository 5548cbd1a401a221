/*
 * Sends script steps as bytes on a descriptor and decodes what comes back. Run walks the steps,
 * writing through Send and waiting through Pump, so the time between repeats, during a silence or
 * before an answer is also when input is read. Pump appends to m_in, and Decode cuts whole
 * messages off its front, logs and stores them and counts the answers. The buffer and the count
 * live on between steps, so a message split over two waits is still put together. The members have
 * no lock: the work runs on the caller's thread, and only the stop flag is built to change from
 * outside.
 */
#include "tools/radarsim/radar_sim.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace radarsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kLead = 0xAA;
constexpr uint8_t kFrameLead = 0xBB;
constexpr size_t kFrameSize = 9;
// The limit for a whole Send call, however many writes it needs.
constexpr uint32_t kWriteWaitMs = 1000;

// Whole milliseconds until `end`, rounded up, so that waiting them never ends early.
int MsLeft(Clock::time_point end) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    // A deadline already past gives 0, which Send and Pump take as time up.
    return left > 0 ? static_cast<int>(left) : 0;
}

// The fields are single bytes and are not checked for range, so the longest text, with 255 in each
// field, still fits the buffer.
std::string Describe(const Received& r) {
    char text[64];
    switch (r.kind) {
        case Received::Answer: return "answer " + HexBytes(r.bytes);
        case Received::Date:
            std::snprintf(text, sizeof text, "date frame %04d-%02d-%02d", 2000 + r.a, r.b, r.c);
            return text;
        case Received::Time:
            std::snprintf(text, sizeof text, "time frame %02d:%02d:%02d", r.a, r.b, r.c);
            return text;
        case Received::BadFrame: return "bad frame " + HexBytes(r.bytes);
        case Received::Stray: break;
    }
    return "stray " + HexBytes(r.bytes);
}

std::string DescribeStep(const Step& step) {
    // The array has no terminating zero, so its length of 2 is passed along wherever it is used.
    const char lead[2] = {static_cast<char>(kLead), static_cast<char>(step.code)};
    switch (step.kind) {
        case Step::Code:
            if (step.durationMs == 0) return "send " + HexBytes(std::string_view(lead, 2));
            return "send " + HexBytes(std::string_view(lead, 2)) + " for " + std::to_string(step.durationMs) +
                   " ms every " + std::to_string(step.periodMs) + " ms";
        case Step::Query: return "query " + HexBytes(std::string_view(lead, 2));
        case Step::Silence: return "silence for " + std::to_string(step.durationMs) + " ms";
        case Step::Raw: break;
    }
    return "raw " + HexBytes(step.bytes);
}

}  // namespace

std::string HexBytes(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: as a negative char, 0xAA would index before the table. Here it
    // gives 10 and 10, "AA".
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

Simulator::Simulator(int fd, std::function<void(std::string_view)> log) : m_fd(fd), m_log(std::move(log)) {}

void Simulator::Log(const std::string& line) {
    if (m_log) m_log(line);
}

// Writes until all bytes are out, since one write may take only part of them. On false some bytes
// may already have been sent.
bool Simulator::Send(std::string_view bytes) {
    size_t done = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(kWriteWaitMs);
    while (done < bytes.size()) {
        ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN means the output is full and EINTR that a signal came in; both go on to wait for
        // room and try again.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p = {m_fd, POLLOUT, 0};
        int left = MsLeft(end);
        if (left == 0 || poll(&p, 1, left) < 0) return false;
    }
    return true;
}

// `untilAnswers` is compared with the total of all answers so far, not with those of this call; -1
// turns the test off.
void Simulator::Pump(uint32_t ms, const std::atomic<bool>& stop, int untilAnswers) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (stop || (untilAnswers >= 0 && m_answers >= untilAnswers)) return;
        const int left = MsLeft(end);
        const int slice = left < 50 ? left : 50;  // short slices, so that a stop is seen soon
        pollfd p = {m_fd, POLLIN, 0};
        const int r = poll(&p, 1, slice);
        bool got = false;
        if (r > 0 && (p.revents & POLLIN)) {
            char buf[256];
            ssize_t n = read(m_fd, buf, sizeof buf);
            if (n > 0) {
                m_in.append(buf, static_cast<size_t>(n));
                Decode();
                got = true;
            }
        }
        // `left` was taken before the read, so even a wait of 0 ms picks up input once before it
        // ends.
        if (left == 0) return;
        // A hung-up line is reported at once and again: wait out the slice instead of spinning.
        if (r > 0 && !got) poll(nullptr, 0, slice);
    }
}

// Takes one message per turn and stops at an incomplete one. A byte that opens no message is taken
// alone as stray, which finds the next lead again: 13 AA 54 gives stray 13, then the answer AA 54.
void Simulator::Decode() {
    size_t at = 0;
    while (at < m_in.size()) {
        const uint8_t lead = static_cast<uint8_t>(m_in[at]);
        Received r{Received::Stray, {}};
        size_t take = 1;
        if (lead == kLead) {
            if (m_in.size() - at < 2) break;  // the rest comes later
            take = 2;
            r.kind = static_cast<uint8_t>(m_in[at + 1]) == 0x54 ? Received::Answer : Received::Stray;
        } else if (lead == kFrameLead) {
            if (m_in.size() - at < kFrameSize) break;
            take = kFrameSize;
            const auto* f = reinterpret_cast<const uint8_t*>(m_in.data() + at);
            unsigned sum = 0;
            for (size_t i = 0; i < 8; ++i) sum += f[i];
            // The last byte is the low byte of the sum of the first eight, XORed with 0xAA. For 17
            // May 2024 the frame starts BB 31 02 02 11 05 18 00; the sum is 0x11E, and 0x1E ^ 0xAA
            // = 0xB4. A frame that fails is still taken as nine bytes.
            const bool ok = f[1] == 0x31 && f[2] == 0x02 && (f[3] == 0x02 || f[3] == 0x03) && f[7] == 0 &&
                            f[8] == static_cast<uint8_t>((sum & 0xFF) ^ 0xAA);
            if (!ok) {
                r.kind = Received::BadFrame;
            } else if (f[3] == 0x02) {
                // The line carries the smallest unit first (day, month, year or second, minute,
                // hour), so the fields are read backwards.
                r = {Received::Date, {}, f[6], f[5], f[4]};
            } else {
                r = {Received::Time, {}, f[6], f[5], f[4]};
            }
        }
        // Filled in last, because the assignments above replace the whole struct.
        r.bytes = m_in.substr(at, take);
        if (r.kind == Received::Answer) ++m_answers;
        Log(Describe(r));
        m_received.push_back(std::move(r));
        at += take;
    }
    // An unfinished tail stays in the buffer for the next read.
    m_in.erase(0, at);
}

void Simulator::Listen(uint32_t ms, const std::atomic<bool>& stop) { Pump(ms, stop); }

int Simulator::Run(const std::vector<Step>& steps, const std::atomic<bool>& stop) {
    // An unanswered query sets this to 1 and the script goes on, while a failed write ends the
    // run.
    int result = 0;
    for (const Step& step : steps) {
        if (stop) break;
        Log("line " + std::to_string(step.line) + ": " + DescribeStep(step));
        switch (step.kind) {
            case Step::Code: {
                const char frame[2] = {static_cast<char>(kLead), static_cast<char>(step.code)};
                // Sent at once, then every period until the time is up.
                const auto start = Clock::now();
                const auto end = start + std::chrono::milliseconds(step.durationMs);
                // Rounded up: 500 ms at a period of 200 gives 699 / 200 = 3 sends, at 0, 200 and
                // 400 ms. The last wait then ends at 500.
                const uint32_t sends =
                    step.durationMs == 0 ? 1 : (step.durationMs + step.periodMs - 1) / step.periodMs;
                for (uint32_t k = 0; k < sends && !stop; ++k) {
                    if (!Send(std::string_view(frame, 2))) {
                        Log("line " + std::to_string(step.line) + ": the line takes no more bytes");
                        return 1;
                    }
                    // Counted from `start`, not from the last send, so delays do not add up. The
                    // 64-bit product cannot wrap. For a code sent once, `end` equals `start` and
                    // Pump only collects what is already waiting.
                    const auto next = start + std::chrono::milliseconds(uint64_t(k + 1) * step.periodMs);
                    Pump(static_cast<uint32_t>(MsLeft(next < end ? next : end)), stop);
                }
                break;
            }
            case Step::Query: {
                const char frame[2] = {static_cast<char>(kLead), static_cast<char>(step.code)};
                // Answers decoded in earlier steps must not satisfy this query, so Pump waits for
                // one more than this.
                const int before = m_answers;
                if (!Send(std::string_view(frame, 2))) return 1;
                Pump(kAnswerWaitMs, stop, before + 1);
                if (m_answers > before) {
                    Log("line " + std::to_string(step.line) + ": query answered");
                } else if (!stop) {
                    Log("line " + std::to_string(step.line) + ": query not answered");
                    result = 1;
                }
                break;
            }
            case Step::Silence: Pump(step.durationMs, stop); break;
            case Step::Raw:
                // No wait follows, so replies are read by the next step that waits, or by Listen.
                if (!Send(step.bytes)) return 1;
                break;
        }
    }
    return result;
}

}  // namespace radarsim
