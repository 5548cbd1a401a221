#include "gps/gps_manager.h"

CGpsManager::CGpsManager(IGpsFixSink& fixSink) : m_fixSink(fixSink) {}

CGpsManager::~CGpsManager() { Close(); }

int CGpsManager::Close() { return 1; }

void CGpsManager::RemoveVirtualPorts() {}
