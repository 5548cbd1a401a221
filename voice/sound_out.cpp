/*
 * Plays PCM by copying it into a ring of equal buffers and queuing each full one on the device.
 * The semaphore ties it together: a writer takes one unit before it fills a buffer, and the
 * completion callback gives the unit back once the device is done with it. A unit taken for a
 * buffer not yet queued is marked by m_bHeld and has to be returned by hand. Setting a format
 * opens the device the first time; later changes wait for the next write, which drains, closes and
 * reopens.
 */
#include "voice/sound_out.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/message_sink.h"
#include "platform/base/byte_order.h"

using platform::LoadLe16;
using platform::LoadLe32;
using platform::StoreLe16;
using platform::StoreLe32;

// Fields are loaded one by one at fixed offsets because the stored form is packed into 18 bytes,
// while the struct may carry padding at its end.
void ReadWaveFormat(const uint8_t* b, WAVEFORMATEX& f) {
    f.wFormatTag = LoadLe16(b);
    f.nChannels = LoadLe16(b + 2);
    f.nSamplesPerSec = LoadLe32(b + 4);
    f.nAvgBytesPerSec = LoadLe32(b + 8);
    f.nBlockAlign = LoadLe16(b + 12);
    f.wBitsPerSample = LoadLe16(b + 14);
    f.cbSize = LoadLe16(b + 16);
}

void WriteWaveFormat(const WAVEFORMATEX& f, uint8_t* b) {
    StoreLe16(b, f.wFormatTag);
    StoreLe16(b + 2, f.nChannels);
    StoreLe32(b + 4, f.nSamplesPerSec);
    StoreLe32(b + 8, f.nAvgBytesPerSec);
    StoreLe16(b + 12, f.nBlockAlign);
    StoreLe16(b + 14, f.wBitsPerSample);
    StoreLe16(b + 16, f.cbSize);
}

// ---- Creation and the callback ----------------------------------------------------------------

ISoundOut* CreateWaveOutSound(uint32_t size, uint32_t count, uint32_t waitMs) {
    // The product is taken in 64 bits so that it cannot wrap below the 256 MiB limit: 65536
    // buffers of 65536 bytes would come to 0 in 32 bits.
    if (size == 0 || count == 0 || static_cast<uint64_t>(size) * count > 0x10000000u) return nullptr;
    CWaveOutSound* sound = new (std::nothrow) CWaveOutSound(size, count, waitMs);
    if (!sound) return nullptr;
    sound->m_headers.reset(new (std::nothrow) platform::WaveBuffer[count]);
    sound->m_buffers.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) * count]);
    if (!sound->m_headers || !sound->m_buffers) {
        sound->Release();
        return nullptr;
    }
    return sound;
}

void WaveOutDoneProc(platform::WaveMessage message, void* instance, platform::WaveBuffer*) {
    if (message == platform::WaveMessage::Done && instance)
        static_cast<CWaveOutSound*>(instance)->m_semaphore.Release(1);
}

CWaveOutSound::CWaveOutSound(uint32_t size, uint32_t count, uint32_t waitMs)
    : m_semaphore(count, count), m_nBufferSize(size), m_nBufferCount(count), m_waitMs(waitMs) {}

CWaveOutSound::~CWaveOutSound() = default;

// The device must be closed before the delete: m_device is the first member and so is destroyed
// last, after the buffers and the semaphore that its callback uses.
void CWaveOutSound::Release() {
    if (m_device) CloseDevice();
    delete this;
}

// ---- Device -------------------------------------------------------------------------------------

void CWaveOutSound::OpenDevice() {
    m_nState = kPlaying;
    WAVEFORMATEX f{};
    ReadWaveFormat(m_format.data(), f);
    int result = platform::kWaveOk, lastError = 0;
    // Only plain PCM is tried; another tag is reported through the same message as a failed open.
    if (f.wFormatTag != 1) {
        result = platform::kWaveBadFormat;
    } else {
        m_device = platform::OpenWaveOut(platform::PcmFormat{f.nChannels, f.nSamplesPerSec, f.wBitsPerSample},
                                         &WaveOutDoneProc, this, &result, &lastError);
    }
    if (!m_device) {
        ShowMessage(platform::Format(u"Return:%d -- LastError:%d", result, lastError), MB_TYPE_TIMED, 1200);
        return;
    }

    m_nWritten = 0;
    for (uint32_t i = 0; i < m_nBufferCount; ++i) {
        platform::WaveBuffer& h = m_headers[i];
        h.data = m_buffers.get() + static_cast<size_t>(m_nBufferSize) * i;
        h.length = m_nBufferSize;
        h.flags = 0;
        if (m_device->Prepare(h) != platform::kWaveOk) {
            // Only the headers before i were prepared, so only those are undone.
            for (uint32_t j = 0; j < i; ++j) m_device->Unprepare(m_headers[j]);
            m_device.reset();
            return;
        }
    }

    // A primer buffer of silence, then wait until it has played.
    m_nIndex = 0;
    m_nFill = 0;
    m_bHeld = 0;
    // The primer takes a unit like any other buffer, since its completion will release one.
    m_semaphore.Wait(platform::kInfinite);
    std::memset(m_buffers.get(), 0, m_nBufferSize);
    m_nFill = m_nBufferSize;
    m_headers[0].length = m_nBufferSize;
    m_device->Write(m_headers[0]);
    m_bHeld = 0;
    // With a single buffer the index stays 0; otherwise the next write starts at buffer 1, behind
    // the primer.
    m_nIndex = 1 % m_nBufferCount;
    Drain();
}

void CWaveOutSound::CloseDevice() {
    m_nState = kClosing;
    m_device->Reset();
    // A held buffer was never queued, so no callback will return its unit. Left out, the semaphore
    // would stay one short and the next drain could not collect every unit.
    if (m_bHeld) {
        m_semaphore.Release(1);
        m_bHeld = 0;
    }
    m_nWritten = 0;
    for (uint32_t i = 0; i < m_nBufferCount; ++i) m_device->Unprepare(m_headers[i]);
    m_device.reset();
}

// ---- Format -------------------------------------------------------------------------------------

int CWaveOutSound::SetFormat(const WAVEFORMATEX& format, std::span<const uint8_t> extra) {
    WAVEFORMATEX f = format;
    // The count is cut to the bytes really passed: cbSize 22 with an empty extra is stored as 0,
    // which keeps the copy below in bounds.
    f.cbSize = static_cast<uint16_t>(std::min<size_t>(format.cbSize, extra.size()));
    std::vector<uint8_t> bytes(kWaveFormatSize + f.cbSize);
    WriteWaveFormat(f, bytes.data());
    std::copy_n(extra.begin(), f.cbSize, bytes.begin() + kWaveFormatSize);

    // While a change is pending, m_format already holds the new format and not the one the device
    // plays, so a match here proves nothing and the call returns 1.
    if (!m_bFormatChanged && m_format == bytes) return 0;
    m_format = std::move(bytes);
    if (!m_device)
        OpenDevice();
    else
        m_bFormatChanged = 1;
    return 1;
}

// ---- Writing ------------------------------------------------------------------------------------

void CWaveOutSound::SendCurrent(uint32_t length) {
    m_headers[m_nIndex].length = length;
    m_device->Write(m_headers[m_nIndex]);
    m_bHeld = 0;
    m_nIndex = (m_nIndex + 1) % m_nBufferCount;
}

// Returns the bytes copied, which may still sit in a partly filled buffer. For example, with
// 100-byte buffers and none held, 250 bytes send two buffers and leave 50 bytes in a third.
uint32_t CWaveOutSound::WriteCore(const uint8_t* data, uint32_t length, bool noWait) {
    if (!m_device || !data || length == 0) return 0;

    if (m_bFormatChanged) {
        // If the old sound has not finished, nothing is accepted and the flag stays set, so a
        // later call tries again.
        if (!(noWait ? DrainNoWait() : Drain())) return 0;
        // The volume is read from the open device, so it must be fetched before the close and put
        // back after the reopen.
        const uint32_t left = GetChannelVolume(0), right = GetChannelVolume(1);
        CloseDevice();
        OpenDevice();
        SetChannelVolume(0, left);
        SetChannelVolume(1, right);
        m_bFormatChanged = 0;
        if (!m_device) return 0;
    }

    uint32_t accepted = 0;
    for (;;) {
        if (!m_bHeld) {
            if (!m_semaphore.Wait(noWait ? 0 : m_waitMs)) {
                // No free buffer in time. A playing device that stopped handing buffers back
                // is reset; a paused one keeps its buffers, and no buffer is touched.
                if (m_nState != kPaused) Reset();
                m_nWritten += accepted;
                return accepted;
            }
            m_bHeld = 1;
            m_nFill = 0;
        }
        uint8_t* buffer = m_buffers.get() + static_cast<size_t>(m_nBufferSize) * m_nIndex;
        const uint32_t space = m_nBufferSize - m_nFill;
        const uint32_t rest = length - accepted;
        // An exact fit takes the path below and sends the buffer. The loop then claims the next
        // one and returns here with rest 0, which leaves a held buffer with no bytes in it.
        if (rest < space) {
            std::memcpy(buffer + m_nFill, data + accepted, rest);
            m_nFill += rest;
            accepted += rest;
            m_nWritten += accepted;
            return accepted;
        }
        std::memcpy(buffer + m_nFill, data + accepted, space);
        accepted += space;
        m_nFill = m_nBufferSize;
        SendCurrent(m_nBufferSize);
    }
}

// When nothing is accepted, as with a length of 0, the partly filled buffer is sent and its byte
// count returned. WriteNoWait does not do this.
uint32_t CWaveOutSound::Write(const void* data, uint32_t length) {
    const uint32_t accepted = WriteCore(static_cast<const uint8_t*>(data), length, false);
    return accepted ? accepted : FlushPartial();
}

uint32_t CWaveOutSound::WriteNoWait(const void* data, uint32_t length) {
    return WriteCore(static_cast<const uint8_t*>(data), length, true);
}

uint32_t CWaveOutSound::FlushPartial() {
    if (!m_device || !m_bHeld) return 0;
    if (m_nFill > 0) {
        const uint32_t sent = m_nFill;
        SendCurrent(sent);
        return sent;
    }
    // The buffer was claimed but is still empty, so only its unit goes back and m_nIndex stays.
    m_semaphore.Release(1);
    m_bHeld = 0;
    return 0;
}

// Holding all units at once proves that no buffer is queued. The held one is flushed first, as its
// unit could not be collected otherwise. The limit applies to each wait, so 4 buffers at 5000 ms
// may take up to 20 seconds.
int CWaveOutSound::DrainCore(uint32_t waitMs) {
    if (!m_device) return 1;
    FlushPartial();
    for (uint32_t taken = 0; taken < m_nBufferCount; ++taken) {
        if (!m_semaphore.Wait(waitMs)) {
            // The units collected so far go back, or later writes would find fewer free buffers.
            if (taken > 0) m_semaphore.Release(taken);
            return 0;
        }
    }
    m_semaphore.Release(m_nBufferCount);
    return 1;
}

// ---- Control ------------------------------------------------------------------------------------

void CWaveOutSound::Pause() {
    if (!m_device) return;
    m_nState = kPaused;
    m_device->Pause();
}

void CWaveOutSound::Restart() {
    if (!m_device) return;
    m_nState = kPlaying;
    m_device->Restart();
}

// Bytes in a held buffer are dropped, because the next claim starts filling at 0. m_nState is left
// as it was.
void CWaveOutSound::Reset() {
    if (!m_device) return;
    m_device->Reset();
    m_nWritten = 0;
    if (m_bHeld) {
        m_semaphore.Release(1);
        m_bHeld = 0;
    }
}

uint32_t CWaveOutSound::BytesToMilliseconds(uint32_t bytes) {
    if (m_format.empty()) return 0;
    WAVEFORMATEX f{};
    ReadWaveFormat(m_format.data(), f);
    if (f.nAvgBytesPerSec == 0) return 0;
    // The 64-bit product avoids overflow above 4294967 bytes. At 32000 bytes per second, 8000
    // bytes give 250 ms.
    return static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 1000u / f.nAvgBytesPerSec);
}

uint32_t CWaveOutSound::GetPendingTime() {
    if (!m_device) return 0;
    const uint32_t played = static_cast<uint32_t>(m_device->PositionBytes());
    // The position also counts the primer, which the written count does not.
    return played < m_nWritten ? BytesToMilliseconds(m_nWritten - played) : 0;
}

// ---- Volume -------------------------------------------------------------------------------------

uint32_t CWaveOutSound::GetVolume() { return m_device ? m_device->GetVolume() : 0; }

uint32_t CWaveOutSound::GetChannelVolume(int channel) {
    const uint32_t v = GetVolume();
    if (channel == 0) return v & 0xFFFFu;
    if (channel == 1) return v >> 16;
    return 0;
}

int CWaveOutSound::SetVolume(uint32_t volume) {
    return m_device && m_device->SetVolume(volume) == platform::kWaveOk ? 1 : 0;
}

// The other channel's half is kept: 0x80004000 with channel 1 set to 0xFFFF becomes 0xFFFF4000. A
// channel other than 0 or 1 replaces the whole value.
int CWaveOutSound::SetChannelVolume(int channel, uint32_t volume) {
    if (!m_device) return 0;
    uint32_t v = m_device->GetVolume();
    if (channel == 0)
        v = (v & 0xFFFF0000u) | (volume & 0xFFFFu);
    else if (channel == 1)
        v = (v & 0x0000FFFFu) | ((volume & 0xFFFFu) << 16);
    else
        v = volume;
    return SetVolume(v);
}
