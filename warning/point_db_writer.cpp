/*
 * Builds a complete database image in memory and makes up repeatable random points to fill one.
 * The build sorts the records, writes the header, stores each record and scrambles it unless plain
 * output is asked for, and puts the checksum in last. The random points come from one seeded
 * generator, so changing the order or number of its draws changes the points a seed gives.
 */
#include "warning/point_db_writer.h"

#include <algorithm>
#include <cmath>
#include <random>

std::vector<uint8_t> BuildPointDb(const PointDbOptions& options, std::vector<DB_RECORD> records) {
    // The matcher finds records by a latitude search, so they must ascend. Sorting comes before
    // scrambling because that takes each record's final index.
    std::stable_sort(records.begin(), records.end(),
                     [](const DB_RECORD& a, const DB_RECORD& b) { return a.nLatitude < b.nLatitude; });

    DB_HEADER header = {};
    std::copy(kDbSignature, kDbSignature + kDbSignatureSize, header.bySignature);
    header.dwMask = options.mask;
    for (size_t i = 0; i < kDbVersionSize && i < options.version.size(); ++i)
        header.byVersion[i] = static_cast<uint8_t>(options.version[i]);
    header.dwCount = static_cast<uint32_t>(records.size());
    header.wExtra16 = options.extra16;
    header.dwExtra32 = options.extra32;

    std::vector<uint8_t> file(kDbHeaderSize + kDbRecordSize * records.size());
    EncodeDbHeader(header, file.data());

    uint8_t table[256];
    BuildDescrambleTable(options.mask, options.keyPart, table);
    for (size_t n = 0; n < records.size(); ++n) {
        uint8_t* stored = file.data() + kDbHeaderSize + kDbRecordSize * n;
        StoreDbRecord(records[n], stored);
        if (!options.plain) ScrambleRecordBytes(table, stored, static_cast<uint32_t>(n));
    }

    // Taken over the bytes as stored, scrambled or not, while the checksum field is still zero
    // from the cleared header. The low byte goes first: 0xABCD is stored as CD, AB.
    const uint16_t crc = Crc16(file.data(), file.size());
    file[kDbCrcOffset] = static_cast<uint8_t>(crc);
    file[kDbCrcOffset + 1] = static_cast<uint8_t>(crc >> 8);
    return file;
}

namespace {

// Type codes a database holds: the camera and zone families and the road features.
uint8_t RandomTypeCode(std::mt19937_64& rng) {
    const uint64_t pick = rng() % 100;
    if (pick < 60) return static_cast<uint8_t>(1 + rng() % 44);   // cameras, 4 families of 11
    if (pick < 70) return static_cast<uint8_t>(45 + rng() % 11);  // start of a section zone
    if (pick < 75) return 131;                                     // end of a section zone
    static const uint8_t kFeatures[] = {81, 85, 88, 90, 95, 100, 105, 110, 115, 121, 125, 130, 132};
    return kFeatures[rng() % std::size(kFeatures)];
}

}  // namespace

std::vector<DB_RECORD> MakeRandomPoints(size_t count, uint64_t seed, int32_t latitude, int32_t longitude,
                                        int32_t spread) {
    // A negative spread counts as 0. In 64 bits 2 * range + 1 cannot overflow; a spread of 50000
    // gives 100001 values, from -50000 to 50000.
    const int64_t range = std::max<int64_t>(spread, 0);
    std::mt19937_64 rng(seed);
    std::vector<DB_RECORD> points(count);
    for (DB_RECORD& p : points) {
        p = {};
        p.byType = RandomTypeCode(rng);
        p.byKind = (rng() % 100) < 85 ? 1 : 0;
        // Headings are held in steps of 2 degrees, so 0 to 179 covers the circle.
        p.byHeading = static_cast<uint8_t>(rng() % 180);
        p.nLatitude = static_cast<int32_t>(std::clamp<int64_t>(
            latitude + static_cast<int64_t>(rng() % (2 * range + 1)) - range, -9000000, 9000000));
        p.nLongitude = static_cast<int32_t>(std::clamp<int64_t>(
            longitude + static_cast<int64_t>(rng() % (2 * range + 1)) - range, -18000000, 18000000));
        // The reference point lies up to about 300 m before the point, against the heading.
        const double back = static_cast<double>(rng() % 301);
        const double angle = p.byHeading * 2.0 * 3.14159265358979323846 / 180.0;
        // With byHeading 45 the angle is 90 degrees, so a distance of 300 gives offsets of 0 in
        // latitude and 300 in longitude.
        p.nLatOffset = static_cast<int16_t>(std::lround(back * std::cos(angle)));
        p.nLonOffset = static_cast<int16_t>(std::lround(back * std::sin(angle)));
    }
    return points;
}
