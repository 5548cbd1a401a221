#include "gps/gps_port.h"

#include <cstring>

#include "core/message_sink.h"
#include "gps/gps_manager.h"

CGpsPort::CGpsPort(CGpsManager* manager) : m_pManager(manager) {}

CGpsPort::~CGpsPort() { Close(); }

uint32_t CGpsPort::Open(platform::StringView device, uint32_t rxQueue, uint32_t txQueue, int startThread) {
    m_bLineFailed = false;
    return CCommListener::Open(device, rxQueue, txQueue, startThread);
}

bool CGpsPort::HasLineFailed() {
    if (!IsOpen()) return false;
    return m_bLineFailed || HasWatchEnded() || m_hPort.PathLeadsElsewhere();
}

void CGpsPort::ReportReadError() {
    // Once per run of failures, posted to the user-interface thread.
    if (m_bReadFailing) return;
    m_bReadFailing = true;
    m_strMessage = platform::Format(u"读取串口数据失败！ Code:%d", static_cast<int>(GetLastError()));
    platform::String text = m_strMessage;
    auto show = [text] { ShowMessage(text, MB_TYPE_OK, 1200); };
    platform::ThreadQueueId thread = m_noticeThread;
    if (thread == 0 || !platform::PostThreadTask(thread, show)) show();
}

void CGpsPort::OnCommEvent(uint32_t, uint32_t) {
    // Every loop ends as soon as the port is being closed, whatever the line still brings.
    platform::IClock& clock = m_pManager->Clock();
    if (m_nReadMode == 1) {
        uint8_t buf[101];
        uint32_t got = 0;
        do {
            std::memset(buf, 0, sizeof buf);
            if (ReadData(buf, 100, &got, nullptr, kCommInfinite) != 0) {
                m_bLineFailed = true;
                ReportReadError();
                return;  // until the next event
            }
            m_bReadFailing = false;
            clock.Sleep(1);
            if (got > 0) {
                buf[got] = 0;
                m_pManager->OnGpsData(buf, static_cast<int>(got), 0);
            }
        } while (got == 100 && !m_bStopping);
    } else {
        uint8_t buf[210];
        while (!m_bStopping) {
            std::memset(buf, 0, sizeof buf);
            uint32_t got = 0;
            if (ReadData(buf, 200, &got, nullptr, kCommInfinite) != 0) {
                m_bLineFailed = true;
                got = 0;
            }
            clock.Sleep(1);
            if (got == 0) break;
            buf[got] = 0;
            m_pManager->OnGpsData(buf, static_cast<int>(got), 0);
        }
    }
    ShareHeldBytes();
}

bool CGpsPort::BytesWaiting() {
    uint32_t errors = 0, waiting = 0;
    return m_hPort.ClearError(errors, waiting) == 0 && waiting > 0;
}

void CGpsPort::ShareHeldBytes() {
    // The line is quiet for now. Bytes the shared block's pacing held back go out when their
    // time comes, unless the line brings more first: the next read takes them along. The
    // wait goes in steps of the manager's clock, never more of them than the gap's length.
    platform::IClock& clock = m_pManager->Clock();
    for (uint32_t step = 0;; ++step) {
        const uint32_t due = m_pManager->HeldBytesDueIn();
        if (due == CGpsManager::kNothingHeld || m_bStopping) return;
        if (due == 0 || step >= CGpsManager::kShareGapMs) break;
        if (BytesWaiting()) return;
        clock.Sleep(1);
    }
    // Another program may keep the block's mutex for long (one that hangs holding it): this
    // thread alone waits for it, in short turns that end as soon as the line brings more or
    // the port is being closed.
    while (!m_pManager->ShareHeldBytes(kBlockWaitMs))
        if (m_bStopping || BytesWaiting()) return;
}
