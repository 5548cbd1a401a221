#include "media/music_player.h"

CMusicPlayer::CMusicPlayer() = default;
CMusicPlayer::~CMusicPlayer() = default;
