// The GPS receiver's serial port: its watch thread reads what arrives and hands each block
// to the GPS manager.
#pragma once

#include <atomic>

#include "gps/comm_listener.h"
#include "platform/window/window.h"
#include "platform/base/text.h"

class CGpsManager;

class CGpsPort : public CCommListener {
public:
    explicit CGpsPort(CGpsManager* manager);
    ~CGpsPort() override;

    // Event mode: 100-byte reads while full ones come; poll mode: 200-byte reads until
    // nothing comes. Either way it returns at once when the port is being closed. Both
    // ignore their arguments.
    void OnCommEvent(uint32_t events, uint32_t errors) override;

    // The loop of the user-interface thread, which shows the read-error notice (the watch
    // thread never waits for a message box). 0: none.
    void SetNoticeThread(platform::ThreadQueueId thread) { m_noticeThread = thread; }

    // Whether the open line has failed: a read failed, the watch ended on a hang-up, or the
    // path it was opened by now leads to another device. Cleared by the next open.
    bool HasLineFailed();
    uint32_t Open(platform::StringView device, uint32_t rxQueue, uint32_t txQueue, int startThread) override;

    platform::String m_strMessage;  // the port's last error message
    CGpsManager* m_pManager;

private:
    void ReportReadError();
    void ShareHeldBytes();
    bool BytesWaiting();  // the line has bytes not read yet

    static constexpr uint32_t kBlockWaitMs = 10;  // one turn of the wait for the shared block

    std::atomic<platform::ThreadQueueId> m_noticeThread{0};
    bool m_bReadFailing = false;  // a notice is out for the current run of failed reads
    std::atomic<bool> m_bLineFailed{false};
};
