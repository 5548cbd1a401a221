/*
 * Gives a process one temporary folder that plays the device, and turns program file names into
 * host or device paths below it. SetUp has to come first: the other functions build on g_base, and
 * while that is empty a name would resolve to the host's own /root/vkr. Nothing is emptied between
 * inputs, so a file stays until it is overwritten, removed by name, or the folder goes at exit.
 */
#include "fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/fatal_exit.h"
#include "core/message_sink.h"
#include "platform/base/fs.h"

namespace fuzz {
namespace {

std::string g_base;

class SilentMessages : public IMessageSink {
public:
    int ShowMessage(platform::StringView, int, int) override { return ID_OK; }
};

// A reader that ends the program on bad input (a skin package that cannot be read) goes on
// along its failure path instead, as the program's tests let it.
class ReturningFatalExit : public IFatalExitHandler {
public:
    void Exit(int) override {}
};

void RemoveTree() {
    if (!g_base.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_base, ignored);
    }
}

}  // namespace

void SetUp() {
    if (!g_base.empty()) return;
    char tmpl[] = "/tmp/vkr-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_base = tmpl;
    std::filesystem::create_directories(g_base + "/root/vkr/USER");
    platform::fs::Configure(g_base + "/root/vkr", g_base + "/root");
    // Static because the sink is handed over by address and has to outlive this call.
    static SilentMessages messages;
    SetMessageSink(&messages);
    static ReturningFatalExit fatalExit;
    SetFatalExitHandler(&fatalExit);
    // Registered after g_base was constructed, so it runs before that string is destroyed.
    std::atexit(RemoveTree);
}

std::string ProgramFile(const std::string& name) { return g_base + "/root/vkr/" + name; }

platform::String ProgramDevicePath(const std::string& name) {
    return platform::fs::ToDevice(ProgramFile(name));
}

void WriteProgramFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path path = ProgramFile(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void RemoveProgramFile(const std::string& name) {
    std::error_code ignored;
    std::filesystem::remove(ProgramFile(name), ignored);
}

}  // namespace fuzz
