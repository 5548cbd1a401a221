// The fuel log of the central object, as the main screen and the fuel screens call it.
#pragma once

#include <cstdint>

#include "core/oil_log.h"

// Remaining range in km, or -1 when it cannot be estimated.
int CalcOilRemainDistance();
// Credits driven metres to the newest refuelling.
void AddOilMileage(uint32_t metres);
// Adds a confirmed refuelling; when it cannot be stored, the storage notice is shown.
void AddOilRecord(const OilRecord* record, int fuelLight);
// The statistics screen's data with the chart window from `skip` on.
void LoadOilChart(int skip, OilStatData& out);
