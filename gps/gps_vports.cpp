// The GPS manager's virtual serial ports and the search for the receiver's port.
//
// On the device the ports belong to an outside driver that the program first installs
// into the system folder; here each port is a CVirtualComPort and nothing is installed.
#include <cstdio>

#include "core/settings_text.h"
#include "gps/gps_manager.h"
#include "gps/gps_port_probe.h"
#include "gps/gps_services.h"
#include "gps/virtual_com_port.h"

namespace {

constexpr int kDefaultVirtualPorts[4] = {3, 6, 8, 9};
constexpr int kFirstActiveKey = 60001;

// "%d,%d,%d,%d": the numbers read before the first mismatch, at most four.
int ParsePortList(platform::StringView value, int (&ports)[4]) {
    const std::string text = platform::Utf16ToUtf8(value);
    return std::sscanf(text.c_str(), "%d,%d,%d,%d", &ports[0], &ports[1], &ports[2], &ports[3]);
}

platform::String ActiveKeyName(int index) { return platform::Format(u"%d", kFirstActiveKey + index); }

}  // namespace

int CGpsManager::SetupVirtualPorts() {
    int ports[4] = {};
    int count = ParsePortList(GetKeyValue(ReadPortConfig(), u"virtualport"), ports);
    if (count < 1) {
        count = 4;
        for (int i = 0; i < 4; ++i) ports[i] = kDefaultVirtualPorts[i];
    }
    std::vector<int> own;
    for (int i = 0; i < count; ++i) {
        m_hVirtualPorts[i] = CVirtualComPort::Register(ports[i]);
        if (m_hVirtualPorts[i]) {
            SetActivePortName(ActiveKeyName(i), ports[i]);
            own.push_back(ports[i]);
        }
    }

    CGpsPortProbe probe(m_clock);
    probe.SkipPorts(own);  // the program's own ports are never the receiver
    int port = 0;
    uint32_t rate = 0;
    if (!probe.FindGpsPort(port, rate)) {
        m_nPort = -1;
        return 0;
    }
    m_nPort = port;
    m_nBaudRate = rate;
    return 1;
}

void CGpsManager::RemoveVirtualPorts() {
    for (int i = 0; i < 4; ++i) {
        if (!m_hVirtualPorts[i]) continue;
        m_hVirtualPorts[i].reset();
        DeleteActiveDriverKey(ActiveKeyName(i));
    }
}

void CGpsManager::SetActivePortName(platform::StringView subkey, int port) {
    SetActiveDriverName(subkey, platform::Format(u"COM%d:", port));
}
