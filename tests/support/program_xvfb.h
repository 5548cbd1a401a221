// The real program under a private X server, for the display tests and the start-up
// benchmark:
//   - XServer: a private Xvfb on the display number it picks (optionally with openbox as
//     the window manager), with a connection of its own to read the screen back, find
//     windows by title or process id and tap points through the XTEST extension;
//   - ProgramFolder: a program folder made by the project's own tools (mkdemo, or the
//     default skin alone through mkskin default);
//   - Receiver: `mknmea feed` replaying a drive on the folder's dev/COM1 (a pseudo-terminal
//     linked there, as on the demo);
//   - Program: build/app/main/vkr started as a process of its own (no shell) on the
//     server, its sound through SDL's disk audio driver into a file, sanitizer reports into
//     files of the folder.
// Screens are kept as PNG files under the build folder's screens/.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/process.h"
#include "platform/image/image.h"

struct _XDisplay;  // Xlib's Display

namespace program_xvfb {

// Paths of what the build made (empty when the build did not make it).
std::string ProgramPath();  // the vkr executable
std::string ToolPath(const std::string& tool);  // "mkdemo", "mkskin", "mknmea", ...
std::string ScreensFolder();  // <build>/screens

// The _NET_WM_PID of a window on a connection, 0 when it has none.
int64_t WindowPid(::_XDisplay* x, unsigned long window);

// Polls `done` every `stepMs` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout, int stepMs = 20);

// A rectangle of the screen (root coordinates).
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class XServer {
public:
    struct Options {
        std::string screen = "800x480x24";
        bool windowManager = false;  // openbox, waited for until it manages the screen
        bool exportDisplay = true;  // DISPLAY (and SDL's x11 driver) name this server while it lives
    };
    XServer();
    explicit XServer(const Options& options);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    static bool Installed();
    static bool WindowManagerInstalled();

    bool Ok() const { return m_x != nullptr; }
    const std::string& Error() const { return m_error; }
    const std::string& Name() const { return m_name; }  // ":N"
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool HasXTest() const { return m_xtest; }
    // The harness's own connection to the server (for a test's own Xlib calls).
    ::_XDisplay* X() const { return m_x; }

    // Ends the server at once (the programs on it lose their display).
    void Kill();
    // Starts openbox on the server (once; for a window manager that comes after the
    // programs), waited for until it manages a window.
    bool StartWindowManager();

    // The screen, or a part of it, read back through the server; empty when it is gone.
    platform::Image Screen();
    platform::Image Grab(const ScreenRect& rect);
    uint32_t Pixel(int x, int y);  // 0xRRGGBB; 0xFFFFFFFF when it cannot be read

    // The topmost window whose title is `title` and, when `pid` is not 0, whose _NET_WM_PID
    // is `pid`; with an empty title any window of `pid` (or any titled window when pid is 0).
    // 0 when there is none. Only mapped windows count.
    unsigned long FindWindow(const std::string& title, int64_t pid = 0);
    // The window of `pid` titled `title` when it is in front of that process's other
    // windows; 0 otherwise.
    unsigned long FrontWindow(const std::string& title, int64_t pid);
    bool WindowRect(unsigned long window, ScreenRect& rect);
    // Every mapped window with its title, process id and rectangle, one a line (for failure
    // messages).
    std::string DescribeWindows();
    std::string WindowTitle(unsigned long window);

    // A tap through XTEST: the pointer moves to the point, the button goes down, and comes up
    // after `holdMs`.
    bool Tap(int x, int y, int holdMs = 80);
    // Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW).
    bool RequestClose(unsigned long window);
    // Asks the window manager to bring a window to the front as a task bar does
    // (_NET_ACTIVE_WINDOW from a pager).
    bool Activate(unsigned long window);
    // A tap at a point given in the window's design coordinates (designW x designH mapped
    // onto the window's rectangle).
    bool TapDesign(unsigned long window, int x, int y, int designW = 800, int designH = 480);
    // A key pressed and released through XTEST (an X keysym such as XK_Left); the server
    // gives it to the window that has the input focus.
    bool Key(unsigned long keysym);
    // The window that has the input focus (0: none, 1: the window under the pointer).
    unsigned long FocusWindow();
    // Every mapped top-level window of process `pid`, top first.
    std::vector<unsigned long> WindowsOf(int64_t pid);
    // Whether the pointer shows no picture where it stands (its cursor image has no pixel
    // that is not fully transparent); false when the image cannot be read.
    bool PointerHidden();
    // Moves the pointer to a point of the screen.
    bool MovePointer(int x, int y);

private:
    bool StartServer(const std::string& screen);
    bool WaitForManagedWindow();

    Options m_options;
    std::string m_name, m_error;
    int m_width = 0, m_height = 0;
    std::shared_ptr<platform::ProcessHandle> m_server, m_wm;
    ::_XDisplay* m_x = nullptr;
    bool m_xtest = false;
};

// Gives a settings file that a first run of the program wrote (prevset.dat without
// navigation entries) `path` as its one navigation program, its check byte made again;
// false when the file is not such a file or cannot be written.
bool RegisterNavigationProgram(const std::string& settingsFile, const std::string& path);

// Saves a picture as <build>/screens/NAME.png; the path, or "" on failure.
std::string SaveScreen(const platform::Image& image, const std::string& name);

// A pixel of a picture, 0xRRGGBB (0xFFFFFFFF outside it).
uint32_t PixelAt(const platform::Image& image, int x, int y);
// Pixels of one colour (0xRRGGBB) in a rectangle of a picture.
int CountColour(const platform::Image& image, const ScreenRect& rect, uint32_t colour);
// How many pixels differ between the same rectangle of two pictures of one size.
int DifferingPixels(const platform::Image& a, const platform::Image& b, const ScreenRect& rect);

// A program folder in a temporary device tree (<tmp>/vkr-program-XXXXXX/root/vkr), removed
// with the object.
class ProgramFolder {
public:
    enum class Kind {
        Demo,  // mkdemo: skin, points, voice pack, settings, the demo drive
        DefaultSkin  // mkskin default: the skin alone (and dev/)
    };
    explicit ProgramFolder(Kind kind = Kind::Demo);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::string& Base() const { return m_base; }  // the temporary folder
    const std::string& Path() const { return m_path; }  // the program folder
    std::string File(const std::string& relative) const { return m_path + "/" + relative; }
    std::string Port() const { return File("dev/COM1"); }
    std::string Drive() const { return File("demo_drive.nmea"); }  // the demo's receiver data

private:
    std::string m_base, m_path, m_error;
};

// `mknmea feed DRIVE --port PORT`: the receiver on a pseudo-terminal linked at PORT. Stopped
// (SIGTERM, waited for) with the object.
class Receiver {
public:
    Receiver(const std::string& drive, const std::string& port, const std::vector<std::string>& extra = {});
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    bool Ok() const { return m_ok; }  // started and the port link is there
    void Stop();

private:
    std::shared_ptr<platform::ProcessHandle> m_feed;
    bool m_ok = false;
};

// The program as a process of its own.
class Program {
public:
    struct Options {
        std::string home;  // VKR_HOME
        std::string display;  // DISPLAY; empty: --headless
        std::string audioFile;  // SDL's disk audio driver writes the sound here; empty: dummy driver
        std::string logFolder;  // sanitizer reports land here (default: home)
        std::vector<std::string> env;  // further NAME=value entries
        std::vector<std::string> args;
    };
    explicit Program(const Options& options);
    ~Program();  // a program still running is ended (SIGKILL)
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_process != nullptr; }
    int64_t Pid() const { return m_process ? m_process->Pid() : 0; }
    bool Running() { return m_process && m_process->IsRunning(); }
    bool Signal(int signal);
    // Waits for the end; the exit status (128 + signal), or -1 when it still runs.
    int Wait(std::chrono::milliseconds timeout);
    // The sanitizers' reports written so far (empty when there are none).
    std::string SanitizerReports() const;
    // Processes still in the program's process group (its children), besides itself.
    std::vector<int64_t> LeftoverProcesses() const;
    const std::chrono::steady_clock::time_point& StartTime() const { return m_start; }

private:
    Options m_options;
    std::shared_ptr<platform::ProcessHandle> m_process;
    std::chrono::steady_clock::time_point m_start;
};

// The loudest 16-bit sample of a raw sound file from byte `from` on, up to byte `to` (0 when
// there is none).
int SoundPeak(const std::string& file, size_t from = 0, size_t to = SIZE_MAX);

}  // namespace program_xvfb
