/*
 * Lets a test act as a person at an X server: it starts or shares a display, injects input through
 * XTEST, inspects windows, records the keys the server reports and runs the program there.
 * TestDisplay supplies the display name that the other classes are given, and each of those opens
 * its own connections or process. Waits check a condition, sleep on a descriptor (X socket,
 * inotify or process) with a deadline, and check again. The pointer calls and Key end with XSync,
 * so the server has handled the input when they return, though the program may not have.
 */
#include "support/XTestDriver.h"

#include "support/TestHarness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end. A remainder under
// one millisecond counts as 0.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the child's exit without polling its state.
int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// A hangup or an error on the descriptor also counts as readable, so a caller must still check
// what its read returns.
bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

} // namespace

// ---- TestDisplay -------------------------------------------------------------

TestDisplay::TestDisplay() {
    // An empty value counts as not set. On this path no server is started, so there is none to end
    // later.
    if (const char* shared = std::getenv("PERICONF_TEST_DISPLAY"); shared && *shared) {
        name_ = shared;
        return;
    }
    int fds[2];
    // Close-on-exec keeps both ends out of any other child; the duplicate made on descriptor 3
    // below has no such flag and reaches Xvfb.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    // Xvfb picks a free display number itself and writes it to the descriptor.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // An X server normally resets itself when its last client leaves; -noreset keeps its state
    // between one client and the next.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                     "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    // The child now has its own write end. The parent's copy is closed next, or the read loop
    // would get no end of file from a server that died early and would sit out the whole limit.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        error_ = "cannot start Xvfb (scripts/setup installs it)";
        return;
    }
    // Stored before the number is read, so the destructor ends the server even when no number
    // comes.
    server_ = pid;
    std::string number;
    // One deadline covers all the bytes together. Reading stops at the newline: "99" and a newline
    // make the name ":99".
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    char c = 0;
    while (WaitReadable(fds[0], RemainingMs(deadline)) && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb gave no display number";
        return;
    }
    name_ = ":" + number;
}

TestDisplay::~TestDisplay() {
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        int status = 0;
        ::waitpid(server_, &status, 0);
    }
}

// ---- XUser -------------------------------------------------------------------

namespace {

// The user looks at other clients' windows, which may go at any moment (a
// tray icon withdrawn, a menu closed): that is no error of the test. Xlib's
// default handler would end the test process at once, leaving the program it
// started running on the display for the tests after it.
int ReportXError(Display* dpy, XErrorEvent* e) {
    // A vanished window gives the first two; BadMatch comes, for one, from reading pixels of a
    // window that is no longer viewable. The failed call still tells its caller, as
    // XGetWindowAttributes does by returning 0.
    if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch) return 0;
    char text[128] = {};
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d)\n", text, e->request_code);
    return 0;
}

} // namespace

XUser::XUser(const std::string& display) {
    // The handler belongs to the whole process and not to a connection, so it is set once for all
    // users.
    static std::once_flag handlerSet;
    std::call_once(handlerSet, [] { XSetErrorHandler(ReportXError); });
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return;
    int ev = 0, err = 0, major = 0, minor = 0;
    // Without XTEST no input could be sent, so the connection is dropped and the object is left
    // without one.
    if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor)) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        return;
    }
    // Events about top-level windows and root properties are what wakes WaitEvent when a window
    // appears, moves or goes.
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask | PropertyChangeMask);
    // A key code without symbols serves for characters the keyboard map lacks.
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(dpy_, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(dpy_, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    // The table holds perCode symbols for each key code, starting at minCode: with minCode 8 and
    // perCode 4, code 10 has entries 8 to 11. A code counts as spare when all its entries are
    // empty.
    for (int code = maxCode; code >= minCode && map; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty) spareKeys_.push_back(static_cast<unsigned>(code));
    }
    if (map) XFree(map);
    XSync(dpy_, False);
}

XUser::~XUser() {
    if (dpy_) XCloseDisplay(dpy_);
}

// Selects events once per window. The mask is this connection's alone; what the program selected
// on its own windows is not changed.
void XUser::Watch(Window w) {
    if (watched_.count(w)) return;
    watched_[w] = true;
    XSelectInput(dpy_, w, StructureNotifyMask | PropertyChangeMask);
}

bool XUser::WaitEvent(int timeoutMs) {
    // Events may already sit in Xlib's queue, where poll cannot see them, so the queue is asked
    // first; XPending also flushes requests not yet sent.
    if (XPending(dpy_) == 0 && !WaitReadable(ConnectionNumber(dpy_), timeoutMs)) return false;
    while (XPending(dpy_) > 0) {
        XEvent ev;
        // The events serve as a wake-up and their content is dropped; callers look at the server's
        // state again.
        XNextEvent(dpy_, &ev);
    }
    return true;
}

std::vector<XWindow> XUser::TopLevels() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<XWindow> out;
    if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count)) {
        // The server lists the children from the bottom of the stack to the top.
        out.assign(children, children + count);
        if (children) XFree(children);
    }
    return out;
}

XWindow XUser::CreateWindow(const std::string& instance, const std::string& cls, const std::string& title,
                            bool mapped) {
    const Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 10, 10, 200, 100, 0, 0, 0);
    // XClassHint wants writable strings, hence the copies.
    std::string name = instance, klass = cls;
    XClassHint hint{};
    hint.res_name = name.data();
    hint.res_class = klass.data();
    XSetClassHint(dpy_, w, &hint);
    XStoreName(dpy_, w, title.c_str());
    // XStoreName sets the older WM_NAME; this adds the name as UTF-8, which newer clients read
    // first.
    XChangeProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False), XInternAtom(dpy_, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    Watch(w);
    if (mapped) XMapWindow(dpy_, w);
    XSync(dpy_, False);
    return w;
}

void XUser::Unmap(XWindow w) {
    XUnmapWindow(dpy_, w);
    XSync(dpy_, False);
}

bool XUser::Viewable(Window w) {
    XWindowAttributes wa{};
    // Viewable is more than mapped: every ancestor must be mapped too.
    return XGetWindowAttributes(dpy_, w, &wa) && wa.map_state == IsViewable;
}

XWindow XUser::WaitForWindow(const std::function<bool(XWindow)>& pred, int timeoutMs) {
    XWindow found = 0;
    // The predicate is asked about viewable windows only, from the bottom of the stack up, and the
    // first match wins. found stays 0 on a timeout.
    WaitUntil(
        [&] {
            for (Window w : TopLevels()) {
                if (Viewable(w) && pred(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool XUser::WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Windows are watched and the request is synced before the predicate looks. A change after
        // the look then produces an event and wakes the wait; in the other order it could slip
        // between the two. Windows created meanwhile are announced by the root's events and get
        // watched on the next pass.
        for (Window w : TopLevels()) Watch(w);
        XSync(dpy_, False);
        if (pred()) return true;
        // After a timeout the predicate gets a last chance, for a change that brought no event.
        if (!WaitEvent(RemainingMs(deadline))) return pred();
    }
}

bool XUser::Geometry(Window w, int& x, int& y, int& width, int& height) {
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(dpy_, w, &wa)) return false;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own 0,0 gives root coordinates: a client at 4,24 in a frame
    // at 100,50 is at 104,74.
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    width = wa.width;
    height = wa.height;
    return true;
}

std::string XUser::TextProperty(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so up to 256 KiB are read. A missing property gives an empty
    // string, as does one that is not made of bytes.
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1 << 16, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success && data) {
        if (format == 8) out.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return out;
}

XWindow XUser::TransientFor(XWindow w) {
    Window owner = 0;
    // Without the hint owner stays 0.
    XGetTransientForHint(dpy_, w, &owner);
    return owner;
}

std::vector<long> XUser::CardinalProperty(Window w, const char* name) {
    const Atom type = XA_CARDINAL;
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1 << 20, False, type, &actual, &format,
                           &items, &after, &data) == Success && data) {
        // Xlib hands 32-bit items over as an array of long, even where long has 64 bits, so
        // reading them as 32-bit integers would be wrong. A property of another type gives an
        // empty list.
        if (format == 32) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
        XFree(data);
    }
    return out;
}

std::string XUser::WmClass(Window w) {
    XClassHint hint{};
    std::string out;
    if (XGetClassHint(dpy_, w, &hint)) {
        // Joined as instance/class, for example "periconf/periconf"; a window without the hint
        // gives an empty string.
        out = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return out;
}

std::uint32_t XUser::PixelAt(Window w, int x, int y) {
    XImage* image = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const std::uint32_t p = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    // The forced top byte separates a black pixel (0xFF000000) from a failed read (0). A pixel of
    // 0x203040 comes back as 0xFF203040.
    return 0xFF000000u | (p & 0x00FFFFFFu);
}

void XUser::MoveTo(int rootX, int rootY) {
    // Screen -1 stands for the one the pointer is on.
    XTestFakeMotionEvent(dpy_, -1, rootX, rootY, CurrentTime);
    XSync(dpy_, False);
}

void XUser::Press(unsigned button) {
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    XSync(dpy_, False);
}

void XUser::Release(unsigned button) {
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    XSync(dpy_, False);
}

void XUser::Click(unsigned button) {
    Press(button);
    Release(button);
}

void XUser::KeyCode(unsigned code, bool press) {
    // Not synced here: Key sends a whole press and release, with Shift if needed, and syncs once
    // at the end.
    XTestFakeKeyEvent(dpy_, code, press ? True : False, CurrentTime);
}

// Finds a key code in three steps: a symbol given to a spare key earlier, then the keyboard map,
// then a fresh spare key. Returns 0 when the map lacks the symbol and no spare is left.
unsigned XUser::CodeFor(unsigned long keysym, bool& shifted) {
    shifted = false;
    if (auto it = mapped_.find(keysym); it != mapped_.end()) return it->second;
    unsigned code = XKeysymToKeycode(dpy_, keysym);
    if (code) {
        // Shift is needed when the symbol is on the key's second level and not on its first. On a
        // US map 'A' gives true and 'a' gives false, both with the same code.
        shifted = XkbKeycodeToKeysym(dpy_, static_cast<::KeyCode>(code), 0, 0) != keysym &&
                  XkbKeycodeToKeysym(dpy_, static_cast<::KeyCode>(code), 0, 1) == keysym;
        return code;
    }
    if (spareKeys_.empty()) return 0;
    code = spareKeys_.back();
    spareKeys_.pop_back();
    // Both levels get the symbol, so the state of Shift does not matter for this key.
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(dpy_, static_cast<int>(code), 2, syms, 1);
    // Remembered here because Xlib's cached keyboard map may not know the change yet, and a second
    // lookup would use up another spare key.
    mapped_[keysym] = code;
    XSync(dpy_, False);
    return code;
}

void XUser::Key(unsigned long keysym) {
    bool shifted = false;
    const unsigned code = CodeFor(keysym, shifted);
    // A symbol that no key can produce is skipped without a sign to the caller.
    if (!code) return;
    const unsigned shift = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shifted) KeyCode(shift, true);
    KeyCode(code, true);
    KeyCode(code, false);
    if (shifted) KeyCode(shift, false);
    XSync(dpy_, False);
}

void XUser::RawKey(unsigned code, bool press, unsigned delayMs) {
    // The server waits delayMs before it carries out the event.
    XTestFakeKeyEvent(dpy_, code, press ? True : False, delayMs);
    XSync(dpy_, False);
}

bool XUser::GrabKeyboard() {
    const int status =
        XGrabKeyboard(dpy_, DefaultRootWindow(dpy_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(dpy_, False);
    return status == GrabSuccess;
}

void XUser::UngrabKeyboard() {
    XUngrabKeyboard(dpy_, CurrentTime);
    XSync(dpy_, False);
}

bool XUser::KeyboardFree() {
    // Tests by trying: the grab fails while another client holds the keyboard. Don't call it while
    // this object holds a grab of its own, since grabbing again succeeds and the release then ends
    // that grab.
    if (!GrabKeyboard()) return false;
    UngrabKeyboard();
    return true;
}

bool XUser::SetKeyRepeat(unsigned delayMs, unsigned intervalMs) {
    const Bool ok = XkbSetAutoRepeatRate(dpy_, XkbUseCoreKbd, delayMs, intervalMs);
    XSync(dpy_, False);
    return ok;
}

void XUser::KeyRepeat(unsigned& delayMs, unsigned& intervalMs) {
    // Zeroed first, so a failed query reads as 0 for both.
    delayMs = intervalMs = 0;
    XkbGetAutoRepeatRate(dpy_, XkbUseCoreKbd, &delayMs, &intervalMs);
}

void XUser::Type(const std::u32string& text) {
    // Latin-1 characters are their own key symbols; others are the code point with 0x01000000
    // added, so U+20AC becomes 0x010020AC.
    for (char32_t c : text) Key(c < 0x100 ? static_cast<KeySym>(c) : static_cast<KeySym>(0x01000000 | c));
}

void XUser::SendCloseRequest(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the message to the client that created the window. It is a
    // request: the client decides whether to close.
    XSendEvent(dpy_, w, False, NoEventMask, &ev);
    XSync(dpy_, False);
}

void XUser::SetResources(const std::string& text) {
    // Replaces the whole resource text on the root window; earlier entries are not merged.
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(dpy_, False);
}

void XUser::Sync() { XSync(dpy_, False); }

// ---- ServerKeyLog --------------------------------------------------------------

ServerKeyLog::ServerKeyLog(const std::string& display) {
    // Recording takes a connection over for its replies, so one connection receives them while the
    // other creates, disables and frees the context.
    control_ = XOpenDisplay(display.c_str());
    data_ = XOpenDisplay(display.c_str());
    int major = 0, minor = 0;
    if (!control_ || !data_ || !XRecordQueryVersion(control_, &major, &minor)) return;
    XRecordRange* range = XRecordAllocRange();
    if (!range) return;
    // The range is inclusive and holds just the two key event types.
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec all = XRecordAllClients;
    context_ = XRecordCreateContext(control_, 0, &all, 1, &range, 1);
    XFree(range);
    // The context must exist in the server before the second connection names it; requests on
    // different connections have no order between them.
    XSync(control_, False);
    if (!context_) return;
    // Returns at once; Intercept runs later, from inside XRecordProcessReplies. It is given this
    // pointer, so the object must stay where it is while recording runs.
    XRecordEnableContextAsync(data_, context_, reinterpret_cast<XRecordInterceptProc>(&ServerKeyLog::Intercept),
                              reinterpret_cast<XPointer>(this));
    // The server's first answer says that recording runs; keys typed after it are seen.
    Until([this] { return started_; }, 10000);
}

ServerKeyLog::~ServerKeyLog() {
    if (context_) {
        // The recording is stopped through the control connection before either connection is
        // closed.
        XRecordDisableContext(control_, context_);
        XRecordFreeContext(control_, context_);
        XSync(control_, False);
    }
    if (data_) XCloseDisplay(data_);
    if (control_) XCloseDisplay(control_);
}

void ServerKeyLog::Intercept(char* self, void* raw) {
    auto* log = reinterpret_cast<ServerKeyLog*>(self);
    auto* data = static_cast<XRecordInterceptData*>(raw);
    if (data->category == XRecordStartOfData) log->started_ = true;
    // data_len counts units of four bytes; type, key code and time need the first eight bytes.
    if (data->category == XRecordFromServer && data->data_len * 4 >= 8) {
        // A core event on the wire: type, detail (the key code), sequence, time.
        const unsigned char* ev = data->data;
        // The high bit marks an event made by a client's SendEvent and is not part of the type.
        const unsigned type = ev[0] & 0x7F;
        std::uint32_t time = 0;
        // Copied, because the buffer promises no alignment for a 32-bit read.
        std::memcpy(&time, ev + 4, sizeof time);
        if (type == KeyPress || type == KeyRelease) log->keys_.push_back({ev[1], type == KeyPress, time});
    }
    // The callback owns the data and must free it for every category, including those it ignores.
    XRecordFreeData(data);
}

bool ServerKeyLog::Until(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Reading the connection queues the replies; processing them calls Intercept.
        XPending(data_);
        XRecordProcessReplies(data_);
        if (done()) return true;
        if (!WaitReadable(ConnectionNumber(data_), RemainingMs(deadline))) {
            // What arrived between the last check and the timeout still counts.
            XPending(data_);
            XRecordProcessReplies(data_);
            return done();
        }
    }
}

std::vector<ServerKeyLog::Key> ServerKeyLog::WaitFor(std::size_t count, int timeoutMs) {
    // The result holds all keys since recording began, so count is a total and not a number of new
    // keys. It can be shorter after a timeout, or longer if more came. If recording never started
    // there is nothing to wait for.
    if (started_) Until([&] { return keys_.size() >= count; }, timeoutMs);
    return keys_;
}

// ---- ProgramRun ----------------------------------------------------------------

ControlBox LayoutOf(ProgramRun& run, const std::string& window, const std::string& control) {
    ControlBox box;
    // The closing space keeps a control "ok" from matching "ok2".
    const std::string prefix = "layout " + window + " " + control + " ";
    for (const std::string& line : run.TraceLines()) {
        if (line.rfind(prefix, 0) != 0) continue;
        char comma = 0;
        std::istringstream in(line.substr(prefix.size()));
        in >> box.left >> comma >> box.top >> comma >> box.right >> comma >> box.bottom;
        // The loop goes on after a match, so the last matching line decides: the most recent
        // layout. A line ending in "10,20,110,50" gives left 10, top 20, right 110 and bottom 50.
        box.found = !in.fail();
    }
    return box;
}

std::filesystem::path MakeProgramFolder(const std::filesystem::path& parent) {
    namespace fs = std::filesystem;
    const fs::path folder = parent / "program";
    fs::create_directories(folder);
    fs::copy(AppTemplateDir(), folder, fs::copy_options::recursive);
    const char* exe = std::getenv("PERICONF_TEST_EXE");
    // The executable is copied in when the variable names one, replacing a file of that name from
    // app/.
    if (exe && *exe) fs::copy_file(exe, folder / "periconf", fs::copy_options::overwrite_existing);
    return folder;
}

ProgramRun::ProgramRun(const std::filesystem::path& folder, const std::string& display,
                       const std::vector<std::string>& extraEnv)
    : folder_(folder), trace_(folder.parent_path() / "ui-trace.txt"), output_(folder.parent_path() / "output.txt") {
    namespace fs = std::filesystem;
    // The file must exist before inotify can watch it, and the watch must be there before the
    // program starts, or its first lines would cause no wake-up.
    WriteFile(trace_, "");
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ >= 0) inotify_add_watch(inotify_, trace_.c_str(), IN_MODIFY);

    const fs::path home = folder.parent_path() / "home";
    const fs::path runtime = folder.parent_path() / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    // A runtime folder must be open to its owner alone, as the XDG base directory rules ask.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // Only what the program needs; a private home and runtime folder keep it
    // apart from the user's own instance and files.
    std::vector<std::string> env = {
        "DISPLAY=" + display,
        "PERICONF_DEVICES=emulated",
        "PERICONF_DEBUG=1",
        "PERICONF_UI_TRACE=" + trace_.string(),
        "PERICONF_EMULATOR_STATE=" + (folder.parent_path() / "emulator.json").string(),
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "LANG=C.UTF-8",
    };
    // PATH and the sanitizers' options are the only variables passed on from the test, and only
    // when they are set.
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    }
    for (const auto& e : extraEnv) env.push_back(e);
    // The pointers lead into the strings of env, which must not change from here until the spawn.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string exe = (folder / "periconf").string();
    std::vector<std::string> args = {exe};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Made after descriptor 1 is opened, since the actions run in order. Both streams share one
    // file offset, so neither overwrites the other's text.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        pid_ = pid;
        pidfd_ = PidFd(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
}

ProgramRun::~ProgramRun() {
    // A child already reaped is left alone: its number may belong to another process by now.
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    if (inotify_ >= 0) ::close(inotify_);
}

std::vector<std::string> ProgramRun::TraceLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(trace_));
    // A last line still being written is returned as far as it goes.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool ProgramRun::WaitTraceChange(int timeoutMs) {
    if (inotify_ < 0) return false;
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
    if (::poll(fds, pidfd_ >= 0 ? 2 : 1, timeoutMs) <= 0) return false;
    char buf[4096];
    // The descriptor is non-blocking, so this ends when the queue is empty. Events left in it
    // would make the next poll return at once; their content does not matter, as the trace is read
    // again in full.
    while (::read(inotify_, buf, sizeof buf) > 0) {
    }
    return true;
}

// Returns the index after the matching line, or 0 for none. The result can be passed as from to
// search on behind that line: a match at index 4 gives 5, and the next search begins at index 5.
std::size_t ProgramRun::WaitForTrace(const std::string& text, int timeoutMs, std::size_t from) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::vector<std::string> lines = TraceLines();
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].find(text) != std::string::npos) return i + 1;
        }
        if (RemainingMs(deadline) == 0) return 0;
        if (!WaitTraceChange(RemainingMs(deadline))) {
            // Either the deadline passed or the program ended: one last look.
            const std::vector<std::string> last = TraceLines();
            for (std::size_t i = from; i < last.size(); ++i) {
                if (last[i].find(text) != std::string::npos) return i + 1;
            }
            if (RemainingMs(deadline) == 0 || exited_) return 0;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return 0;
            }
        }
    }
}

int ProgramRun::WaitForExit(int timeoutMs) {
    if (exited_) return exitCode_;
    if (pid_ <= 0) return -1;
    // A timeout leaves the child unreaped, so the call can be repeated.
    if (pidfd_ >= 0 && !WaitReadable(pidfd_, timeoutMs)) return -1;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    // The status can be collected from the system only once, so it is kept for later calls, and
    // the flag stops the destructor from signalling the old number.
    exited_ = true;
    // A program ended by a signal gives -1, the same value as one that still runs or did not
    // start.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
}

std::string ProgramRun::Output() const { return ReadFile(output_); }

} // namespace testsupport
