// The demo music folder: a few short songs synthesised here, MP3s encoded by lame and a WAV,
// each with an LRC lyrics file beside it (GBK or UTF-16LE). mkmusic writes it on its own,
// mkdemo into the demo program folder.
#pragma once

#include <string>
#include <vector>

// Writes the songs into the host folder `dir` (created when missing; files of the same
// names are replaced). `files` receives the music files' names in play order. False, with
// `error` set, when a file cannot be written or lame fails.
bool WriteDemoMusic(const std::string& dir, std::vector<std::string>* files = nullptr, std::string* error = nullptr);
