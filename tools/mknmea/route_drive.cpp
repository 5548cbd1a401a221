/*
 * Turns a route in CSV form into the epochs of a simulated receiver and then into NMEA text.
 * ParseRouteCsv fills the waypoints, PlanDrive lays stops and legs on one time line and samples it
 * at the chosen rate, and WriteDrive passes each sample to FormatEpoch. RouteProblem is the common
 * gate: parsing ends with it and PlanDrive starts with it, so the sampling can count on finite
 * times and a bounded number of epochs. The time line is in seconds from the first epoch with a
 * fix.
 */
#include "tools/mknmea/route_drive.h"

#include <cmath>

#include "platform/base/clock.h"
#include "platform/base/text.h"

namespace mknmea {

namespace {

constexpr double kEarthRadiusM = 6371000.0;
constexpr double kPi = 3.14159265358979323846;
double Rad(double d) { return d * kPi / 180.0; }

// The carriage return is cut only at the end, which lets files with CR LF line ends through.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The number must fill the whole field, so "60km" is refused, as are infinities and NaN.
bool ParseNumber(std::string_view text, double& value) {
    text = TrimView(text);
    return !text.empty() && platform::ParseDecimal(text, value) == text.size() && std::isfinite(value);
}

// Takes digits only, so a sign or a blank inside a time is refused. There is no overflow check:
// ParseUtc passes four digits at most.
bool ParseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// On failure `route` may still hold the rows read before the bad line, so use it only after true.
bool ParseRouteCsv(std::string_view text, std::vector<RouteWaypoint>& route, std::string& error) {
    route.clear();
    bool header = false;
    int lineNo = 0;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = TrimView(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        ++lineNo;
        if (line.empty()) continue;
        if (!header) {
            if (line != "lat,lon,speed_kmh,stop_s") {
                error = "line " + std::to_string(lineNo) + ": the header must be lat,lon,speed_kmh,stop_s";
                return false;
            }
            header = true;
            continue;
        }
        double v[4];
        int n = 0;
        std::string_view rest = line;
        bool ok = true;
        for (; n < 4 && ok; ++n) {
            size_t comma = rest.find(',');
            std::string_view field = rest.substr(0, comma);
            ok = ParseNumber(field, v[n]);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (comma == std::string_view::npos && n < 3) ok = false;
        }
        // `ok` has to be tested first, because the loop stops at a bad field and leaves the later
        // values unset. Text left after the fourth field, as in "1,2,3,4,5", makes the row fail.
        if (!ok || !rest.empty() || std::fabs(v[0]) > 90 || std::fabs(v[1]) > 180 || v[2] < 0 || v[3] < 0) {
            error = "line " + std::to_string(lineNo) + ": expected lat,lon,speed_kmh,stop_s";
            return false;
        }
        route.push_back({v[0], v[1], v[2], v[3]});
    }
    if (route.empty()) {
        error = header ? "no waypoints" : "empty route";
        return false;
    }
    // The rate is not known here, so 1 Hz stands in for it; a caller with another rate has to ask
    // RouteProblem again.
    error = RouteProblem(route, 1.0);
    return error.empty();
}

std::string RouteProblem(const std::vector<RouteWaypoint>& route, double rateHz) {
    if (route.empty()) return "empty route";
    if (!(rateHz > 0) || !std::isfinite(rateHz)) return "the rate must be above 0";
    double total = 0;
    for (size_t i = 0; i < route.size(); ++i) {
        const RouteWaypoint& a = route[i];
        const std::string where = "waypoint " + std::to_string(i + 1) + ": ";
        // This and the tests below are written as negated comparisons so that NaN is refused as
        // well.
        if (!(std::fabs(a.latitude) <= 90) || !(std::fabs(a.longitude) <= 180)) return where + "no such place";
        if (!(a.stopS >= 0) || !std::isfinite(a.stopS)) return where + "the stop must be 0 s or more";
        if (!(a.speedKmh >= 0) || !std::isfinite(a.speedKmh)) return where + "the speed must be 0 or more";
        total += a.stopS;
        if (i + 1 < route.size()) {
            const RouteWaypoint& b = route[i + 1];
            if (!(std::fabs(b.latitude) <= 90) || !(std::fabs(b.longitude) <= 180)) continue;  // said next turn
            const double d = DistanceM(a.latitude, a.longitude, b.latitude, b.longitude);
            // Two waypoints at the same place make a leg of no length, which may have speed 0
            // because nothing is divided by it. The speed of the last waypoint may be 0 too, since
            // no leg starts there.
            if (d > 0 && !(a.speedKmh > 0)) return where + "a leg needs a speed above 0";
            // Dividing by 3.6 gives metres per second: 1000 m at 36 km/h adds 100 s.
            if (d > 0) total += d / (a.speedKmh / 3.6);
        }
    }
    // A total that overflowed to infinity, from a tiny speed, is caught here as well.
    if (!(total * rateHz <= static_cast<double>(kMaxDriveEpochs))) return "the drive would take too long";
    return {};
}

// `ms` is written only on success, so a value set beforehand survives a refused text.
bool ParseUtc(std::string_view text, int64_t& ms) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return false;
    int y, mo, d, h, mi, s;
    if (!ParseInt(text.substr(0, 4), y) || !ParseInt(text.substr(5, 2), mo) || !ParseInt(text.substr(8, 2), d) ||
        !ParseInt(text.substr(11, 2), h) || !ParseInt(text.substr(14, 2), mi) || !ParseInt(text.substr(17, 2), s))
        return false;
    if (!platform::IsValidDate(y, mo, d) || !platform::IsValidTime(h, mi, s)) return false;
    ms = platform::ToEpochSeconds({y, mo, d, h, mi, s, 0, 0}) * 1000;
    return true;
}

double DistanceM(double lat1, double lon1, double lat2, double lon2) {
    double dlat = Rad(lat2 - lat1), dlon = Rad(lon2 - lon1);
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(Rad(lat1)) * std::cos(Rad(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // Rounding can lift the root slightly above 1 for points on opposite sides of the earth, and
    // asin would then return NaN.
    return 2 * kEarthRadiusM * std::asin(std::min(1.0, std::sqrt(a)));
}

double BearingDeg(double lat1, double lon1, double lat2, double lon2) {
    double y = std::sin(Rad(lon2 - lon1)) * std::cos(Rad(lat2));
    double x = std::cos(Rad(lat1)) * std::sin(Rad(lat2)) - std::sin(Rad(lat1)) * std::cos(Rad(lat2)) * std::cos(Rad(lon2 - lon1));
    double b = std::atan2(y, x) * 180.0 / kPi;
    // atan2 gives -180 to 180; due west comes out as -90 and becomes 270.
    return b < 0 ? b + 360.0 : b;
}

std::vector<NmeaFix> PlanDrive(const std::vector<RouteWaypoint>& route, const DriveOptions& options) {
    std::vector<NmeaFix> epochs;
    // A leg that never ends (no speed, or one so slow the drive would not end) gives nothing.
    if (!RouteProblem(route, options.rateHz).empty() || options.noFixEpochs > kMaxDriveEpochs) return epochs;
    const double step = 1.0 / options.rateHz;

    // The drive as pieces: a stop at each waypoint, then the leg to the next one.
    struct Piece {
        // In seconds. Each piece starts where the one before ends, which the forward search below
        // relies on; `from` is the waypoint of the stop or the start of the leg.
        double start, duration;
        size_t from;
        bool moving;
    };
    std::vector<Piece> pieces;
    double t = 0;
    for (size_t i = 0; i < route.size(); ++i) {
        pieces.push_back({t, route[i].stopS, i, false});
        t += route[i].stopS;
        if (i + 1 < route.size()) {
            double d = DistanceM(route[i].latitude, route[i].longitude, route[i + 1].latitude, route[i + 1].longitude);
            double dur = d > 0 ? d / (route[i].speedKmh / 3.6) : 0;
            pieces.push_back({t, dur, i, true});
            t += dur;
        }
    }
    const double total = t;

    // Each time is computed from the index instead of adding up rounded steps, so errors do not
    // grow: at 3 Hz the offsets are 0, 333, 667 and 1000 ms.
    auto at = [&](int64_t index) {
        return options.startUtcMs + static_cast<int64_t>(std::llround(static_cast<double>(index) * step * 1000.0));
    };
    // `k` keeps counting into the drive: with three epochs without a fix at 1 Hz, the first fix is
    // 3 s after the start time.
    int64_t k = 0;
    for (; k < options.noFixEpochs; ++k) {
        NmeaFix f;
        f.utcMs = at(k);
        epochs.push_back(f);
    }
    // Only moves forward, since dt grows with each turn. Pieces of zero duration are stepped over,
    // and the last piece is never left.
    size_t p = 0;
    for (int64_t i = 0;; ++i) {
        double dt = static_cast<double>(i) * step;
        // The tolerance keeps the closing sample: at 10 Hz, 3 * 0.1 comes out slightly above a
        // total of 0.3.
        if (dt > total + 1e-9) break;
        while (p + 1 < pieces.size() && dt >= pieces[p].start + pieces[p].duration) ++p;
        const Piece& piece = pieces[p];
        const RouteWaypoint& a = route[piece.from];
        const RouteWaypoint& b = route[std::min(piece.from + 1, route.size() - 1)];
        NmeaFix f;
        f.utcMs = at(k + i);
        f.valid = true;
        f.satellites = 8;
        // Standing shows the heading of the leg to come (or of the last one).
        size_t leg = piece.from + 1 < route.size() ? piece.from : (piece.from > 0 ? piece.from - 1 : 0);
        // With a single waypoint both ends are the same place, and the course is set to 0 because
        // no bearing exists.
        const RouteWaypoint& la = route[leg];
        const RouteWaypoint& lb = route[std::min(leg + 1, route.size() - 1)];
        f.courseDeg = (la.latitude == lb.latitude && la.longitude == lb.longitude)
                          ? 0.0
                          : BearingDeg(la.latitude, la.longitude, lb.latitude, lb.longitude);
        if (piece.moving && piece.duration > 0) {
            // A leg that starts at 10 s and lasts 100 s is a quarter done at 35 s. The limit of 1
            // stops the tolerance above from carrying the position past the end.
            double frac = std::min(1.0, (dt - piece.start) / piece.duration);
            f.latitude = a.latitude + (b.latitude - a.latitude) * frac;
            f.longitude = a.longitude + (b.longitude - a.longitude) * frac;
            f.speedKmh = a.speedKmh;
        } else {
            f.latitude = a.latitude;
            f.longitude = a.longitude;
        }
        epochs.push_back(f);
    }
    return epochs;
}

std::string WriteDrive(const std::vector<NmeaFix>& epochs, double rateHz) {
    // Five seconds counted in epochs: 5 at 1 Hz, 50 at 10 Hz. At very low rates the product rounds
    // to 0, and the minimum of 1 prevents a modulo by zero.
    const int64_t gsvEvery = std::max<int64_t>(1, std::llround(5.0 * rateHz));
    std::string out;
    for (size_t i = 0; i < epochs.size(); ++i)
        out += FormatEpoch(epochs[i], static_cast<int64_t>(i) % gsvEvery == 0);
    return out;
}

}  // namespace mknmea
