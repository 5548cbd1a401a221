// Skin packages for tests, written with the packaging tool's writer into a temporary
// device's program folder, and the skin state put back to its start around each test.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal_exit.h"
#include "platform/base/text.h"
#include "support/temp_device.h"
#include "tools/mkskin/skin_package_writer.h"

using SkinItems = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;

// The package file's host path on the device for the current screen size.
std::string SkinPackageFile(const TempDevice& dev);
// Writes the package bytes as the program's package; writes the writer's package (which
// must build).
void WriteSkinPackage(const TempDevice& dev, const std::vector<uint8_t>& bytes);
void WriteSkinPackage(const TempDevice& dev, const SkinPackageWriter& writer);
void WriteSkinPackage(const TempDevice& dev, SkinItems items);

// The items the central object reads while it is built: its three window positions.
void WriteCoreSkin(const TempDevice& dev);

// While it lives: the package reader and the skin folder start afresh (and again after).
class FreshSkinState {
public:
    FreshSkinState();
    ~FreshSkinState();
    FreshSkinState(const FreshSkinState&) = delete;
    FreshSkinState& operator=(const FreshSkinState&) = delete;
};

// While it lives, fatal exits are recorded instead of ending the test program; with
// `throws`, each one also throws FatalExitThrown.
struct FatalExitThrown : std::runtime_error {
    explicit FatalExitThrown(int c) : std::runtime_error("fatal exit"), code(c) {}
    int code;
};
class RecordedFatalExits : public IFatalExitHandler {
public:
    explicit RecordedFatalExits(bool throws = false) : m_throws(throws), m_previous(SetFatalExitHandler(this)) {}
    ~RecordedFatalExits() override { SetFatalExitHandler(m_previous); }
    RecordedFatalExits(const RecordedFatalExits&) = delete;
    RecordedFatalExits& operator=(const RecordedFatalExits&) = delete;

    void Exit(int code) override {
        codes.push_back(code);
        if (m_throws) throw FatalExitThrown(code);
    }
    std::vector<int> codes;

private:
    bool m_throws;
    IFatalExitHandler* m_previous;
};
