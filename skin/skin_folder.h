// The skin folder on disk (the fonts the central object registers and the navigation
// icons, in a day and a night variant chosen once per run), and the screen scale between
// the 800 x 480 design and the real screen.
#pragma once

#include <memory>
#include <mutex>

#include "core/win_types.h"
#include "platform/base/clock.h"
#include "platform/image/image.h"
#include "platform/base/text.h"

// Where the hour of the day comes from before the device clock: the GPS receiver.
class IGpsHourSource {
public:
    virtual ~IGpsHourSource() = default;
    // Finds the receiver and reads its local hour; 1 when read.
    virtual int ReadGpsHour(int& hour) = 0;
};

class SkinFolder {
public:
    void SetHourSource(IGpsHourSource* source);
    IGpsHourSource* GetHourSource();
    void SetClock(platform::IClock* clock);  // nullptr: the process clock

    // The folder, computed by the first call from the settings text (skin_path,
    // auto_select_ui), then kept; it ends in "\day\" or "\night\".
    platform::String GetSkinPath();
    // Replaces a computed folder unless `folder` is empty; false (and nothing changed)
    // before the first GetSkinPath.
    bool SetSkinPath(platform::StringView folder);
    // Sets the folder whether or not one was computed (the layout text's fallback).
    void UseFolder(platform::StringView folder);

    // Design pixels per screen pixel: 1.0 unless the scaled mode is on.
    float GetUIScale();
    void SetScaledMode(bool on);
    bool IsScaledMode();

    // A picture file of the skin folder, with a cache of the last one decoded (a copy of
    // its own).
    std::unique_ptr<platform::Image> LoadImageFile(platform::StringView name);
    void ClearImageCache();

    // Back to the state at start (tests): no folder, scaled mode off, no scale, no cache.
    void Reset();

private:
    platform::String ComputeFolder();
    int FindHour();

    std::mutex m_lock;
    bool m_known = false;
    platform::String m_folder;
    bool m_scaled = false;
    float m_scale = 0.0f;
    IGpsHourSource* m_hourSource = nullptr;
    platform::IClock* m_clock = nullptr;
    platform::String m_cachePath;
    std::unique_ptr<platform::Image> m_cacheImage;
};

// The process-wide folder.
SkinFolder& GetSkinFolder();

platform::String GetSkinPath();
bool SetSkinPath(platform::StringView folder);
float GetUIScale();
// Each coordinate becomes the float product of it and 1 / scale, truncated toward zero.
void ScaleRect(RECT& rect);
void ScalePoint(POINT& point);
// The skin folder followed by "\..\..\resource.ini".
platform::String GetResourceIniPath();
// The GBK layout text at `path` as UTF-16. When it cannot be opened, the folder becomes the
// program folder's "RES_800x480\day\", `path` becomes GetResourceIniPath() and the scaled
// mode is turned on; when that cannot be opened either, the program ends (exit code 1).
// True when a text was read.
bool LoadLayoutText(platform::String& out, platform::String& path);
// A picture file relative to the skin folder, decoded by its extension; the caller owns it.
std::unique_ptr<platform::Image> LoadImageFile(platform::StringView name);
