#pragma once
// Display tests: the X server they run on, a person at it (pointer and keys
// through XTest), the real program as a child process, and its trace file.
// Every wait here blocks on an event (an X event, a file change, the child's
// exit) with a deadline; none sleeps.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

namespace testsupport {

// An X window id (Xlib's headers stay out of the tests: their macros clash).
using XWindow = unsigned long;

// The server scripts/test started (PERICONF_TEST_DISPLAY), or else a private
// Xvfb on a free display number, stopped with the object.
class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
    bool Ok() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    // Why there is no display, for the test's failure message.
    const std::string& Error() const { return error_; }

private:
    pid_t server_ = -1;
    std::string name_;
    std::string error_;
};

// A client of the display acting as the user.
class XUser {
public:
    explicit XUser(const std::string& display);
    ~XUser();
    XUser(const XUser&) = delete;
    XUser& operator=(const XUser&) = delete;
    bool Ok() const { return dpy_ != nullptr; }
    

    // The first mapped top-level window for which pred holds, waiting for map
    // events until the deadline; 0 when none came.
    XWindow WaitForWindow(const std::function<bool(XWindow)>& pred, int timeoutMs);
    // Waits until pred holds, re-checked on every event of the windows watched
    // (structure and property changes).
    bool WaitUntil(const std::function<bool()>& pred, int timeoutMs);
    std::vector<XWindow> TopLevels();
    bool Viewable(XWindow w);
    // Root coordinates and size.
    bool Geometry(XWindow w, int& x, int& y, int& width, int& height);
    std::string TextProperty(XWindow w, const char* name);
    std::vector<long> CardinalProperty(XWindow w, const char* name);
    XWindow TransientFor(XWindow w);
    std::string WmClass(XWindow w);   // "instance/class"
    // 0xAARRGGBB of one pixel of the window (window coordinates).
    std::uint32_t PixelAt(XWindow w, int x, int y);

    void MoveTo(int rootX, int rootY);
    void Press(unsigned button);
    void Release(unsigned button);
    void Click(unsigned button = 1);
    // Any characters: those without a key of the keyboard map get a spare key
    // for the moment they are typed.
    void Type(const std::u32string& text);
    void Key(unsigned long keysym);
    // One press or release of an X key code, which the server makes delayMs
    // after the request before (its own timer; the test does not wait).
    void RawKey(unsigned code, bool press, unsigned delayMs = 0);
    // This client's keyboard grab on the root window; false when another client
    // holds the keyboard.
    bool GrabKeyboard();
    void UngrabKeyboard();
    // Whether another client could take the keyboard now (grabs it and lets go).
    bool KeyboardFree();
    // The server's key repeat: first repeat after delayMs, then every intervalMs.
    // False when the server has none to set.
    bool SetKeyRepeat(unsigned delayMs, unsigned intervalMs);
    void KeyRepeat(unsigned& delayMs, unsigned& intervalMs);
    // The window manager's close request (WM_DELETE_WINDOW), as a window manager sends it.
    void SendCloseRequest(XWindow w);
    // Sets the resource database (the desktop's Xft.dpi and the like) on the root window.
    void SetResources(const std::string& text);
    void Sync();

    // A top-level window of another program: WM_CLASS instance and class, and
    // the title (WM_NAME and _NET_WM_NAME); mapped, or left unmapped as a
    // minimised window is without a window manager.
    XWindow CreateWindow(const std::string& instance, const std::string& cls, const std::string& title, bool mapped);
    void Unmap(XWindow w);

private:
    void Watch(XWindow w);
    bool WaitEvent(int timeoutMs);
    void KeyCode(unsigned code, bool press);
    unsigned CodeFor(unsigned long keysym, bool& shifted);

    _XDisplay* dpy_ = nullptr;
    std::map<XWindow, bool> watched_;
    // Key codes without symbols; each character the map lacks gets one of its
    // own, so a key still waiting in the program's queue keeps its meaning.
    std::vector<unsigned> spareKeys_;
    std::map<unsigned long, unsigned> mapped_;
};

// The key events the server makes, with the server's own times, seen through
// its RECORD extension whoever they go to (a grab does not hide them).
class ServerKeyLog {
public:
    struct Key {
        unsigned code;
        bool press;
        std::uint32_t time;
    };
    explicit ServerKeyLog(const std::string& display);
    ~ServerKeyLog();
    ServerKeyLog(const ServerKeyLog&) = delete;
    ServerKeyLog& operator=(const ServerKeyLog&) = delete;
    // Recording runs (the server said so) when this is true.
    bool Ok() const { return started_; }
    // The keys seen so far, once there are at least count of them or the deadline passed.
    std::vector<Key> WaitFor(std::size_t count, int timeoutMs);

private:
    static void Intercept(char* self, void* data);
    // Handles what the server recorded until done() holds or the time is up.
    bool Until(const std::function<bool()>& done, int timeoutMs);

    _XDisplay* control_ = nullptr;
    _XDisplay* data_ = nullptr;
    unsigned long context_ = 0;
    bool started_ = false;
    std::vector<Key> keys_;
};

// The real program (PERICONF_TEST_EXE) in a program folder of its own, with
// emulated devices, on the given display, writing its UI trace to a file.
class ProgramRun {
public:
    ProgramRun(const std::filesystem::path& folder, const std::string& display,
               const std::vector<std::string>& extraEnv = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Waits until the trace has a line containing text; lines seen before
    // `from` are skipped. Returns the line's index + 1 (0 on time-out).
    std::size_t WaitForTrace(const std::string& text, int timeoutMs, std::size_t from = 0);
    std::vector<std::string> TraceLines();
    // Waits for the program to end; its exit code, or -1 on time-out or a signal.
    int WaitForExit(int timeoutMs);
    std::string Output() const;   // its stdout and stderr

private:
    bool WaitTraceChange(int timeoutMs);

    std::filesystem::path folder_;
    std::filesystem::path trace_;
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int inotify_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
};

// Where a control of a window was last laid out, from the trace's
// "layout <window class> <control> l,t,r,b" lines (client coordinates).
struct ControlBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool found = false;
};
ControlBox LayoutOf(ProgramRun& run, const std::string& window, const std::string& control);

// A program folder for a black-box run: a copy of app/ in a fresh temp folder.
std::filesystem::path MakeProgramFolder(const std::filesystem::path& parent);

} // namespace testsupport
