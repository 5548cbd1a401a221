// A drive along a route: waypoints from a CSV text, straight legs between them at each
// leg's speed, stops at the waypoints, sampled as receiver epochs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mknmea/nmea_writer.h"

namespace mknmea {

struct RouteWaypoint {
    double latitude = 0;   // degrees, south negative
    double longitude = 0;  // degrees, west negative
    double speedKmh = 0;   // speed of the leg that starts here
    double stopS = 0;      // seconds standing here
};

// Parses "lat,lon,speed_kmh,stop_s" with that header line first; blank lines are skipped.
// On failure `error` names the line.
bool ParseRouteCsv(std::string_view text, std::vector<RouteWaypoint>& route, std::string& error);

// The most epochs a drive may have (about four months at 1 Hz).
constexpr int64_t kMaxDriveEpochs = 10'000'000;

// Why the route cannot be driven at that rate ("" when it can): a place that does not
// exist, a negative or endless speed or stop, a leg of some length without a speed above
// 0, or a drive of more than kMaxDriveEpochs epochs.
std::string RouteProblem(const std::vector<RouteWaypoint>& route, double rateHz);

// "2026-12-15T08:00:00Z" as milliseconds since 1970 UTC.
bool ParseUtc(std::string_view text, int64_t& ms);

struct DriveOptions {
    double rateHz = 1.0;
    int64_t startUtcMs = 0;
    int noFixEpochs = 3;  // epochs without a fix before the first one
};

// The epochs of the drive: the no-fix ones, then one every 1/rate s from the first
// waypoint until the end of the stop at the last one. None for a route RouteProblem
// refuses (or more than kMaxDriveEpochs epochs without a fix).
std::vector<NmeaFix> PlanDrive(const std::vector<RouteWaypoint>& route, const DriveOptions& options);

// The drive as receiver output: each epoch, the GSV group every five seconds.
std::string WriteDrive(const std::vector<NmeaFix>& epochs, double rateHz);

// Great-circle distance in metres and initial bearing in degrees.
double DistanceM(double lat1, double lon1, double lat2, double lon2);
double BearingDeg(double lat1, double lon1, double lat2, double lon2);

}  // namespace mknmea
