/*
 * The bodies are empty: calling these neither stores nor loads anything.
 */
#include "core/appcore/app_core.h"

void CAppCore::SaveSettings() {}

void CAppCore::LoadSettings() {}

void CAppCore::LoadRegistrySettings() {}
