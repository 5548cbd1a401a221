// Writes warning-point database files: the same layout, checksum and scrambling that the
// program reads, shared by the database tool, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "warning/db_record.h"
#include "warning/point_codec.h"
#include "warning/point_db_config.h"

struct PointDbOptions {
    uint32_t mask = 0;               // the mask word K
    std::string version = "0001";    // data version, at most 4 characters (more are cut)
    bool plain = false;              // records stored plain (the second file) or scrambled
    uint16_t extra16 = 0;            // the two header fields that nothing reads
    uint32_t extra32 = 0;
    DbKeyPart keyPart = kDefaultDbKeyPart;
};

// The bytes of a database holding `records`, sorted by latitude; records of equal
// latitude keep their order.
std::vector<uint8_t> BuildPointDb(const PointDbOptions& options, std::vector<DB_RECORD> records);

// `count` plausible warning points within `spread` of (latitude, longitude) in each
// direction (all in degrees x 100000; half a degree by default), the same for the same seed.
std::vector<DB_RECORD> MakeRandomPoints(size_t count, uint64_t seed, int32_t latitude, int32_t longitude,
                                        int32_t spread = 50000);
