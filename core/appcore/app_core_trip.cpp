/*
 * The body is empty, so the call changes no statistics.
 */
#include "core/appcore/app_core.h"

void CAppCore::UpdateDriveStats(const GPS_STATUS&, const GPS_FIX&, int) {}
