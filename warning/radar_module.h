// The link to the radar-detector module.
#pragma once

#include "core/gps_info.h"
#include "core/prompt_sink.h"
#include "platform/clock.h"

class CRadarModule {
public:
    CRadarModule(GPS_INFO& gpsInfo, IPromptSink& prompts, platform::IClock& clock);
    virtual ~CRadarModule();
    CRadarModule(const CRadarModule&) = delete;
    CRadarModule& operator=(const CRadarModule&) = delete;

    int Start();
    void Stop();

private:
    GPS_INFO& m_gpsInfo;
    IPromptSink& m_prompts;
    platform::IClock& m_clock;
};
