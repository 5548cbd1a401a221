#include "core/appcore/app_core.h"

// The voice thread's music steps. Playback from the playlist is not built yet: nothing is
// opened, so there is nothing to notice or to stop.
void CAppCore::MusicStep() {}

void CAppCore::StopMusicOnExit() {}
