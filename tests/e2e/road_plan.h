// Drives north along one meridian, written as the tools' CSV inputs: warning points placed
// by metres along the road (each its own reference point, for northbound traffic) and the
// route's waypoints with the speed of the leg that starts there.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

class RoadPlan {
public:
    static constexpr double kLon = 113.93, kLat = 22.5;
    static constexpr double kMetresPerDegree = 6371117.673 * 3.14159265358979323846 / 180.0;

    static double LatitudeAt(double metres) { return kLat + metres / kMetresPerDegree; }

    // A warning point of `type` at `metres` from the start.
    void Point(double metres, int type) {
        char line[96];
        std::snprintf(line, sizeof line, "1,0,%d,%d,%d,0,0\n", type,
                      static_cast<int>(std::lround(LatitudeAt(metres) * 100000.0)),
                      static_cast<int>(std::lround(kLon * 100000.0)));
        m_points += line;
    }
    // A waypoint at `metres`, where a leg at `kmh` starts after `stopS` seconds standing.
    void Waypoint(double metres, double kmh, double stopS = 0) {
        char line[96];
        std::snprintf(line, sizeof line, "%.7f,%.5f,%g,%g\n", LatitudeAt(metres), kLon, kmh, stopS);
        m_route += line;
    }

    std::string Points() const { return "kind,heading,type,lat,lon,lat_offset,lon_offset\n" + m_points; }
    std::string Route() const { return "lat,lon,speed_kmh,stop_s\n" + m_route; }

private:
    std::string m_points, m_route;
};
