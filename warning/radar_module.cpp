#include "warning/radar_module.h"

CRadarModule::CRadarModule(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock)
    : m_gpsInfo(gpsInfo), m_prompts(prompts), m_clock(clock) {}

CRadarModule::~CRadarModule() { Stop(); }

int CRadarModule::Start() { return 0; }

void CRadarModule::Stop() {}
