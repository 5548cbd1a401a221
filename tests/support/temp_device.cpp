/*
 * Builds a device folder tree under a unique temporary folder and points the file layer at it,
 * then takes both back. WriteFile and ReadFile go straight to the host files below the device
 * root.
 */
#include "support/temp_device.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/base/fs.h"

// m_ipc is the first member, so the name prefix is set before the folders exist and is dropped
// after the destructor's body has removed them.
TempDevice::TempDevice()
    : m_ipc({"Quintar_Mapping_Memory", "Quintar_Mapping_GPS"}, {"Quintar VPort Mutex", "Quintar_Mutex_GPS"}) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_base = tmpl;
    m_root = m_base + "/root";
    m_program = m_root + "/vkr";
    std::filesystem::create_directories(m_program);
    platform::fs::Configure(m_program, m_root);
}

TempDevice::~TempDevice() {
    std::error_code ec;
    std::filesystem::remove_all(m_base, ec);
    platform::fs::Configure();
}

void TempDevice::WriteFile(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = std::filesystem::path(m_root) / relative;
    // An ofstream creates no folders, so a missing parent would make the write fail.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDevice::ReadFile(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(m_root) / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
