// Replaying a file of NMEA into a serial device at the pace of its sentence times.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mknmea {

// The file cut into pieces to send one after the other: each piece is the sentences of one
// epoch, with the pause before it in milliseconds. Epochs are told apart by the time field
// of RMC, GGA and ZDA sentences; a file without such times is sent at 480 bytes a second,
// the pace of a 4800-baud line.
struct FeedPiece {
    uint32_t pauseMs;
    std::string bytes;
};
std::vector<FeedPiece> PlanFeed(std::string_view file);

// Sends the pieces to `port`: a serial device (or a link to one), or, when nothing exists
// at that path, a pseudo-terminal made for the occasion whose slave end is linked there
// until the end. Returns 0, or 1 with a message on stderr.
int Feed(const std::vector<FeedPiece>& pieces, const std::string& port, const std::atomic<bool>& stop);

}  // namespace mknmea
