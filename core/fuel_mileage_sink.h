// Where the trip statistics hand the distance driven: the fuel log's newest refuelling.
#pragma once

#include <cstdint>

class IFuelMileageSink {
public:
    virtual ~IFuelMileageSink() = default;
    virtual void AddOilMileage(uint32_t metres) = 0;
};
