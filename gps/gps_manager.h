// The GPS input: port, parser, shared memory for other programs, raw log, simulation.
#pragma once

#include <atomic>

#include "core/gps_types.h"

class CGpsManager {
public:
    explicit CGpsManager(IGpsFixSink& fixSink);
    virtual ~CGpsManager();
    CGpsManager(const CGpsManager&) = delete;
    CGpsManager& operator=(const CGpsManager&) = delete;

    // Stops all GPS input: the port's listener thread and the simulation timer.
    int Close();
    void RemoveVirtualPorts();

    // The raw-log switch (persisted in prevset.dat).
    int GetSaveLog() const { return m_bSaveLog.load(); }
    void SetSaveLog(int on) { m_bSaveLog.store(on); }

private:
    IGpsFixSink& m_fixSink;
    std::atomic<int> m_bSaveLog{0};
};
