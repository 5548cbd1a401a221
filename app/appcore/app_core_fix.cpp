/*
 * Hands each fix to m_fixUpdate with a fresh copy of three settings, so a changed setting applies
 * from the next fix.
 */
#include "app/appcore/app_core.h"

#include "core/relaxed.h"

void CAppCore::OnGpsFix(const GPS_STATUS& status, const GPS_FIX& fix, int live) {
    GpsFixSettings settings;
    settings.nSpeedCompensation = m_nSpeedCompensation;
    settings.bWarningsOn = m_bWarningsOn;
    settings.nMaxSpeedAlarm = m_nMaxSpeedAlarm;
    m_fixUpdate.Run(status, fix, live, settings);
}

void CAppCore::OnReceiverSilent() { m_pointDb.WithdrawWarning(); }
