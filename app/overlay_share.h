// The overlay share: a text with four numbers, or the picture of a skinned screen as a BMP
// file, written into the 64 KB shared block "VKR_Overlay_Share_Memory" under the mutex
// "VKR_Overlay_Share_Mutex" for an outside overlay server, which is told to show or end
// through messages registered by name. Nothing in the program uses it today.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/text.h"
#include "platform/gfx/surface.h"
#include "platform/io/ipc.h"

class CSkinDialog;

// The shared block's layout.
struct OverlayShareLayout {
    static constexpr size_t kSize = 65536;
    static constexpr size_t kText = 0;       // UTF-16, at most 7 units and a zero
    static constexpr size_t kTextUnits = 8;
    static constexpr size_t kNumbers = 16;   // four i32
    static constexpr size_t kImageX = 32;
    static constexpr size_t kImageY = 36;
    static constexpr size_t kImageBytes = 40;  // u16
    static constexpr size_t kImage = 42;       // a BMP file
    static constexpr size_t kMaxImageBytes = 60000;
};

// A BMP file of the surface's size at 32 bits per pixel, rows bottom to top, holding the
// (width x height) block at its top-left from the surface (the rest black).
std::vector<uint8_t> BuildShareBitmap(const platform::Surface& source, int width, int height);

class COverlayShare {
public:
    static COverlayShare& GetInstance();

    COverlayShare() = default;
    virtual ~COverlayShare();
    COverlayShare(const COverlayShare&) = delete;
    COverlayShare& operator=(const COverlayShare&) = delete;

    // 0 when already open or when the block or the mutex cannot be made (then nothing
    // stays open); else the block is zeroed and 1 returned.
    int Open();
    // Unmaps the block and closes the mutex; the names are removed (a reader that has them
    // open keeps them).
    void Close();
    bool IsOpen() const { return m_memory.IsOpen(); }

    // Post the registered messages "UM_WQN_SHOW" / "UM_WQN_ENDSHOW" to the server window
    // (class "CWQNServer", title "WQNServer"): the post's result, 0 without the window.
    int ShowOverlay();
    int EndShow();

    // 1 when written; 0 when the share is not open.
    int WriteText(platform::StringView text, int32_t n1, int32_t n2, int32_t n3, int32_t n4);
    // The screen's composed picture as a BMP at (left, top), the block (right - left) x
    // (bottom - top) of it copied: 1 when written; 0 when not open, when the screen has no
    // picture, or when the file would pass 60000 bytes (told in the plain message box).
    int WriteBitmap(const CSkinDialog& screen, int left, int top, int right, int bottom);
    int WriteBitmap(const platform::Surface& source, int left, int top, int right, int bottom);

    // The block (tests and readers of this program).
    const uint8_t* Data() const { return m_memory.Data(); }

private:
    int PostToServer(const char16_t* messageName);

    platform::ipc::SharedMemory m_memory;
    platform::ipc::NamedMutex m_mutex;
};
