#include "warning/point_database.h"

CPointDatabase::CPointDatabase(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock)
    : m_gpsInfo(gpsInfo), m_prompts(prompts), m_clock(clock) {}

CPointDatabase::~CPointDatabase() = default;

void CPointDatabase::OnGpsFix(int32_t, int32_t, int16_t, uint16_t) {}
