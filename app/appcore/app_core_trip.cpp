/*
 * Passes trip calls on to m_driveLog and fuel calls to m_oilLog, which the free functions reach
 * through GetAppCore().
 */
#include "app/appcore/app_core.h"
#include "app/appcore/app_core_fuel.h"
#include "core/message_sink.h"
#include "core/table_message.h"

void CAppCore::LoadDriveInfo(bool startTrip) { m_driveLog.LoadDriveInfo(startTrip); }

void CAppCore::SaveDriveInfo() { m_driveLog.SaveDriveInfo(); }

void CAppCore::UpdateDriveStats(const GPS_STATUS& status, const GPS_FIX&, int live) {
    m_driveLog.UpdateDriveStats(status, live != 0);
}

int CalcOilRemainDistance() { return GetAppCore().m_oilLog.CalcOilRemainDistance(); }

void AddOilMileage(uint32_t metres) { GetAppCore().m_oilLog.AddOilMileage(metres); }

// The caller gets no result: a record the log does not accept is reported here, in a message box.
void AddOilRecord(const OilRecord* record, int fuelLight) {
    if (!GetAppCore().m_oilLog.AddOilRecord(record, fuelLight != 0))
        ShowTableMessage(TABLE_MSG_SAVE_FAILED, MB_TYPE_OK);
}

void LoadOilChart(int skip, OilStatData& out) { GetAppCore().m_oilLog.LoadOilChart(skip, out); }
