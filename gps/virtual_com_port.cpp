#include "gps/virtual_com_port.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gps/vport_block.h"
#include "platform/io/serial.h"

namespace {

const char kBlockName[] = "Quintar_Mapping_Memory";
const char kMutexName[] = "Quintar VPort Mutex";
// How often the bridge looks at the block's counter.
constexpr int kPollMs = 5;
// A reader that falls this far behind (or none at all) gets fresh data instead of a backlog.
constexpr size_t kMaxBacklog = 2048;

// The node folder: made when missing; refused when it is not a folder of ours or others
// may write into it, since a node there is what readers trust to be this program's port.
bool NodeFolderUsable(const std::string& folder) {
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0) {
        if (mkdir(folder.c_str(), 0755) != 0) return false;
        if (lstat(folder.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & S_IWOTH) == 0;
}

}  // namespace

std::unique_ptr<CVirtualComPort> CVirtualComPort::Register(int comNumber) {
    if (comNumber < 0) return nullptr;
    const std::string folder = platform::SerialDeviceFolder();
    if (!NodeFolderUsable(folder)) return nullptr;
    std::unique_ptr<CVirtualComPort> port(new CVirtualComPort());
    port->m_nCom = comNumber;
    port->m_node = folder + "/COM" + std::to_string(comNumber);
    if (!port->m_pty.Open()) return nullptr;
    if (!port->m_block.Open(kBlockName, kVPortBlockSize) || !port->m_mutex.Open(kMutexName)) return nullptr;
    port->m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (port->m_wakeFd < 0) return nullptr;
    if (!platform::CreateDeviceLink(port->m_node, port->m_pty.SlavePath())) {
        port->m_node.clear();  // not ours: never removed
        return nullptr;
    }
    // What is written from the moment the port exists is served, however late the bridge
    // thread gets to run.
    CVirtualComPort* raw = port.get();
    const uint32_t seen = ReadVPortCounter(port->m_block.Data());
    if (!port->m_thread.Start([raw, seen] { return raw->BridgeThreadProc(seen); })) return nullptr;
    return port;
}

CVirtualComPort::~CVirtualComPort() {
    m_bStop = true;
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t n = write(m_wakeFd, &one, sizeof one);
        (void)n;
    }
    m_thread.Join();
    if (!m_node.empty()) platform::RemoveDeviceLink(m_node, m_pty.SlavePath());
    m_pty.Close();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

int CVirtualComPort::BridgeThreadProc(uint32_t seen) {
    uint8_t data[kVPortMaxData];
    while (!m_bStop) {
        pollfd fds[2] = {{m_pty.Master(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        poll(fds, 2, kPollMs);
        if (m_bStop) break;
        if (fds[0].revents & POLLIN) m_pty.DrainMaster();  // readers' writes and probes
        uint32_t counter = ReadVPortCounter(m_block.Data());
        if (counter == seen) continue;
        size_t n = 0;
        if (m_mutex.Lock() == platform::ipc::NamedMutex::kFailed) continue;
        seen = ReadVPortCounter(m_block.Data());
        n = ReadVPortData(m_block.Data(), data);
        m_mutex.Unlock();
        m_pty.Feed(data, n, kMaxBacklog);
    }
    return 0;
}
