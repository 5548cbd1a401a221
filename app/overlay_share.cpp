/*
 * Passes a text or a picture to another program through a named memory block guarded by a named
 * mutex. Open must succeed before the writers do anything; WriteText and WriteBitmap then fill
 * separate parts of the block under ShareLock. ShowOverlay and EndShow do not touch the block:
 * they post a registered message to the server's window. Close undoes Open and also runs from the
 * destructor.
 */
#include "app/overlay_share.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byte_order.h"
#include "platform/window/window.h"
#include "skin/skin_dialog.h"

namespace {

const char kMemoryName[] = "VKR_Overlay_Share_Memory";
const char kMutexName[] = "VKR_Overlay_Share_Mutex";
constexpr size_t kFileHeader = 14, kInfoHeader = 40;
constexpr int kBitsPerPixel = 32;

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
void PutU16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// Holds the share's mutex for a scope.
class ShareLock {
public:
    // A failed Lock is remembered, so that the destructor does not release a mutex it never got.
    explicit ShareLock(platform::ipc::NamedMutex& m) : m_mutex(m), m_held(m.Lock() != platform::ipc::NamedMutex::kFailed) {}
    ~ShareLock() {
        if (m_held) m_mutex.Unlock();
    }
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;
    bool Held() const { return m_held; }

private:
    platform::ipc::NamedMutex& m_mutex;
    bool m_held;
};

}  // namespace

// The file has the size of the whole surface; width and height only limit what is copied into it.
// A 100 x 50 surface gives a stride of 400, 20000 image bytes and a file of 20054.
std::vector<uint8_t> BuildShareBitmap(const platform::Surface& source, int width, int height) {
    const int w = source.width, h = source.height;
    // Rows of a BMP are padded to whole 32-bit words.
    const size_t stride = ((static_cast<size_t>(w) * kBitsPerPixel + 31) / 32) * 4;
    const size_t imageSize = stride * static_cast<size_t>(h);
    std::vector<uint8_t> bmp(kFileHeader + kInfoHeader + imageSize, 0);
    uint8_t* p = bmp.data();
    // Stored low byte first, this is the "BM" signature.
    PutU16(p, 0x4D42);
    PutU32(p + 2, static_cast<uint32_t>(imageSize + kFileHeader + kInfoHeader));
    PutU32(p + 10, static_cast<uint32_t>(kFileHeader + kInfoHeader));
    p += kFileHeader;
    PutU32(p, static_cast<uint32_t>(kInfoHeader));
    PutU32(p + 4, static_cast<uint32_t>(w));
    // A positive height marks the rows as bottom-up, which the copy loop below must match.
    PutU32(p + 8, static_cast<uint32_t>(h));
    PutU16(p + 12, 1);
    PutU16(p + 14, kBitsPerPixel);
    PutU32(p + 16, 0);
    PutU32(p + 20, static_cast<uint32_t>(imageSize));
    p += kInfoHeader;
    // A negative size copies nothing and one beyond the surface is cut to it, so source rows are
    // not read past their end.
    const int cw = std::clamp(width, 0, w), ch = std::clamp(height, 0, h);
    for (int y = 0; y < ch; ++y) {
        // Bottom-up: the picture's row y is the file's row h - 1 - y.
        uint8_t* row = p + stride * static_cast<size_t>(h - 1 - y);
        const platform::Pixel* src = source.Row(y);
        for (int x = 0; x < cw; ++x) PutU32(row + 4 * static_cast<size_t>(x), src[x] & 0xFFFFFF);
    }
    return bmp;
}

COverlayShare& COverlayShare::GetInstance() {
    static COverlayShare share;  // closed when the program ends
    return share;
}

COverlayShare::~COverlayShare() { Close(); }

int COverlayShare::Open() {
    if (IsOpen()) return 0;
    if (!m_memory.Open(kMemoryName, OverlayShareLayout::kSize)) return 0;
    if (!m_mutex.Open(kMutexName)) {
        // The block was opened first, so a mutex failure has to undo it; otherwise IsOpen, which
        // looks only at the block, would report an open share.
        m_memory.Close();
        platform::ipc::SharedMemory::Unlink(kMemoryName);
        return 0;
    }
    std::memset(m_memory.Data(), 0, OverlayShareLayout::kSize);
    return 1;
}

void COverlayShare::Close() {
    // Each half is tested by itself, so closing twice or without an Open does nothing.
    if (m_memory.IsOpen()) {
        m_memory.Close();
        platform::ipc::SharedMemory::Unlink(kMemoryName);
    }
    if (m_mutex.IsOpen()) {
        m_mutex.Close();
        platform::ipc::NamedMutex::Unlink(kMutexName);
    }
}

int COverlayShare::PostToServer(const char16_t* messageName) {
    // Looked up on each call, since the server can start or stop in between.
    const platform::WindowId server = platform::FindWindow(u"CWQNServer", u"WQNServer");
    if (server == 0) return 0;
    // Registering the same name gives the same message number in both programs. The result tells
    // only that the message was queued, not that the server acted on it.
    return platform::PostMessage(server, platform::RegisterWindowMessage(messageName), 0, 0) ? 1 : 0;
}

int COverlayShare::ShowOverlay() { return PostToServer(u"UM_WQN_SHOW"); }

int COverlayShare::EndShow() { return PostToServer(u"UM_WQN_ENDSHOW"); }

int COverlayShare::WriteText(platform::StringView text, int32_t n1, int32_t n2, int32_t n3, int32_t n4) {
    if (!IsOpen()) return 0;
    ShareLock lock(m_mutex);
    uint8_t* d = m_memory.Data();
    // One unit is kept for the final zero. The loop fills all eight, so "ABC" is followed by five
    // zeros and no earlier text remains.
    const size_t units = std::min(text.size(), OverlayShareLayout::kTextUnits - 1);
    for (size_t i = 0; i < OverlayShareLayout::kTextUnits; ++i)
        PutU16(d + OverlayShareLayout::kText + 2 * i, i < units ? static_cast<uint16_t>(text[i]) : 0);
    const int32_t numbers[4] = {n1, n2, n3, n4};
    for (int i = 0; i < 4; ++i)
        PutU32(d + OverlayShareLayout::kNumbers + 4 * static_cast<size_t>(i), static_cast<uint32_t>(numbers[i]));
    return 1;
}

int COverlayShare::WriteBitmap(const CSkinDialog& screen, int left, int top, int right, int bottom) {
    const platform::Surface* compose = screen.GetComposeBitmap().GetSurface();
    if (!compose) return 0;
    return WriteBitmap(*compose, left, top, right, bottom);
}

int COverlayShare::WriteBitmap(const platform::Surface& source, int left, int top, int right, int bottom) {
    if (!IsOpen() || source.Empty()) return 0;
    const std::vector<uint8_t> bmp = BuildShareBitmap(source, right - left, bottom - top);
    // The limit applies to the whole surface, not the requested block: 122 x 122 makes 59590 bytes
    // and passes, 123 x 123 makes 60570 and is refused. It also keeps the size within the 16-bit
    // field.
    if (bmp.size() > OverlayShareLayout::kMaxImageBytes) {
        platform::ShowStandardMessageBox(platform::Format(u"图像超出预定大小：%d", static_cast<int>(bmp.size())), u"", 0);
        return 0;
    }
    ShareLock lock(m_mutex);
    uint8_t* d = m_memory.Data();
    // The size stays 0 while the picture bytes are replaced and is set only after the copy.
    PutU16(d + OverlayShareLayout::kImageBytes, 0);
    std::memcpy(d + OverlayShareLayout::kImage, bmp.data(), bmp.size());
    PutU16(d + OverlayShareLayout::kImageBytes, static_cast<uint16_t>(bmp.size()));
    PutU32(d + OverlayShareLayout::kImageX, static_cast<uint32_t>(left));
    PutU32(d + OverlayShareLayout::kImageY, static_cast<uint32_t>(top));
    return 1;
}
