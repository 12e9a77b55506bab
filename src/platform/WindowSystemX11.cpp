/*
 * Connects the layer's window handles to native X11 top-level windows: state calls on a handle
 * become X requests, and X events become the handle's messages. OpenX11WindowSystem opens the
 * connection, and Init reads what the desktop offers, then registers Dispatch with the calling
 * thread's loop. Dispatch reads the events and passes them to Handle, which maps the X window back
 * to its handle and sends the messages; keys go to OnGrabbedKey instead while a hook holds the
 * keyboard. natives_ and byWindow_ describe the same set of windows and change together under
 * mutex_. Positions and sizes are device pixels on the X side and are converted with scale_ at the
 * border.
 */
#include "platform/WindowSystem.h"

#include "platform/Diagnostics.h"
#include "platform/EvdevKeys.h"
#include "platform/KeyboardHook.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Xlib is used with XInitThreads, so the state calls (show, move, present) may
// come from any thread; events are read only on the thread that opened the
// connection, inside its message loop. The maps are guarded by one lock that is
// never held while a window's handler runs.

namespace platform {

// Uses the first entry that starts a line and is followed by a colon; "*Xft.dpi" or "Xft.dpiX:" is
// passed over and the search goes on. 144 gives round(6) / 4 = 1.5, 110 gives round(4.58) / 4 =
// 1.25, and 60 gives 0.75, which is raised to 1.
double ScaleFromXResources(const std::string& resources) {
    std::size_t pos = 0;
    while ((pos = resources.find("Xft.dpi", pos)) != std::string::npos) {
        const bool lineStart = pos == 0 || resources[pos - 1] == '\n';
        // Stepping past the name before any test keeps a rejected match from being found again,
        // which would loop for ever.
        pos += 7;
        if (!lineStart) continue;
        std::size_t p = pos;
        while (p < resources.size() && (resources[p] == ' ' || resources[p] == '\t')) ++p;
        if (p >= resources.size() || resources[p] != ':') continue;
        // Text without a number reads as 0 and fails the range test. That test is written as a
        // negated "inside the range", so a NaN fails it as well.
        const double dpi = std::strtod(resources.c_str() + p + 1, nullptr);
        // Half steps are what desktops offer; anything odd is rounded to one.
        if (!(dpi >= 48 && dpi <= 960)) return 1.0;
        const double scale = std::round(dpi / 96.0 * 4.0) / 4.0;
        return std::clamp(scale, 1.0, 4.0);
    }
    return 1.0;
}

namespace {

// Handle sees an event kind only when its mask is here: StructureNotifyMask brings the map, unmap
// and configure events. ClientMessage and MappingNotify arrive without being selected.
constexpr unsigned long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                     PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                                     KeyReleaseMask | FocusChangeMask;
constexpr unsigned long kDoubleClickMs = 500;
// Device pixels, tested for x and y separately: a second press 4 to the right and 4 down still
// counts, one 5 to the right does not.
constexpr int kDoubleClickSlop = 4;

// The native side of one attached handle. Handle works with a copy taken under the lock, so a
// handler that detaches the window leaves no dangling pointer behind. A copy goes stale, so
// changes must be written through FindLocked.
struct Native {
    HWND hwnd = nullptr;
    Window win = 0;
    NativeKind kind = NativeKind::Normal;
    GC gc = nullptr;
    // Follows MapNotify and UnmapNotify, not our own requests, so it is still false between the
    // first XMapRaised and the server's answer.
    bool mapped = false;
    // True while more Expose events of the same run are to come; exposed then holds the box joined
    // so far.
    bool hasExposed = false;
    RECT exposed{};   // device pixels
    int width = 0;    // device size as last configured
    int height = 0;
    PointerShape cursor = PointerShape::Arrow;
    // The value last handed to SetNetState, so the window manager hears of it only when it
    // changes.
    bool topmost = false;
};

// A move or resize carried out here because no window manager takes it; a null hwnd means none is
// running. The starting pointer and rectangle stay fixed, so each motion is worked out from the
// start and skipped motions do no harm.
struct Drag {
    HWND hwnd = nullptr;
    LRESULT hit = 0;
    int rootX = 0;
    int rootY = 0;
    RECT start{};   // device pixels
};

// Gives the direction numbers of the _NET_WM_MOVERESIZE message: clockwise from the top left
// corner as 0, and 8 for a move. OnButtonPress also uses it as a test, since -1 means the press is
// an ordinary one.
long MoveResizeDirection(LRESULT hit) {
    switch (hit) {
    case HTTOPLEFT: return 0;
    case HTTOP: return 1;
    case HTTOPRIGHT: return 2;
    case HTRIGHT: return 3;
    case HTBOTTOMRIGHT: return 4;
    case HTBOTTOM: return 5;
    case HTBOTTOMLEFT: return 6;
    case HTLEFT: return 7;
    case HTCAPTION: return 8;
    default: return -1;
    }
}

// A virtual key names the key and not the character, so 'a' and 'A' both give 'A'. A key without
// an entry, such as the comma, gives 0: OnKey then sends no WM_KEYDOWN or WM_KEYUP for it, but its
// character still arrives as WM_CHAR.
WPARAM VirtualKey(KeySym sym) {
    if (sym >= XK_a && sym <= XK_z) return static_cast<WPARAM>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return static_cast<WPARAM>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9) return static_cast<WPARAM>('0' + (sym - XK_0));
    if (sym >= XK_F1 && sym <= XK_F12) return VK_F1 + static_cast<WPARAM>(sym - XK_F1);
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_BackSpace: return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_Insert: return VK_INSERT;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    default: return 0;
    }
}

// The locale name for the compose table, read without changing the process
// locale.
const char* ComposeLocale() {
    // The C library's order: LC_ALL wins over LC_CTYPE, which wins over LANG. An empty variable
    // counts as unset, so an empty LC_ALL with LANG=de_DE.UTF-8 gives de_DE.UTF-8.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

// X key codes of the modifiers that decide between the key and system-key
// messages (evdev code + 8).
constexpr unsigned kLeftAltCode = 56 + 8, kRightAltCode = 100 + 8;
constexpr unsigned kLeftCtrlCode = 29 + 8, kRightCtrlCode = 97 + 8;
// An evdev code without the 8 added, unlike the constants above, so OnGrabbedKey subtracts 8 from
// the key code before it compares.
constexpr int kEvdevF10 = 68;

const char* GrabFailure(int status) {
    switch (status) {
    case AlreadyGrabbed: return "another program holds it";
    case GrabFrozen: return "another program has frozen it";
    case GrabNotViewable: return "the root window is not viewable";
    case GrabInvalidTime: return "invalid time";
    default: return "refused by the X server";
    }
}

// While a keyboard hook is installed the keyboard is grabbed on the root window,
// so every key goes to us and no other client sees it; each key then goes to
// the hook chain instead of a window.
class X11WindowSystem final : public WindowSystem, public KeyboardHookSource {
public:
    // Takes over the connection: the destructor closes it, so the caller must not.
    explicit X11WindowSystem(Display* dpy) : dpy_(dpy) {}
    ~X11WindowSystem() override;

    bool Init();

    bool Attach(HWND hwnd, NativeKind kind) override;
    bool IsAttached(HWND hwnd) const override;
    void Detach(HWND hwnd) override;
    void OnShow(HWND hwnd, bool visible, bool minimized) override;
    void OnMove(HWND hwnd, const RECT& rect) override;
    void OnTitle(HWND hwnd, const std::wstring& title) override;
    void OnRaise(HWND hwnd, bool topmost, bool activate) override;
    void OnOpacity(HWND hwnd, double opacity) override;
    void SetIcon(HWND hwnd, int width, int height, const std::uint32_t* argb) override;
    void SetCursor(HWND hwnd, PointerShape shape) override;
    void Present(HWND hwnd, const std::uint32_t* pixels, int strideBytes, int width, int height,
                 const RECT& dirty) override;
    double Scale() const override { return scale_; }
    bool Composited() const override { return composited_; }
    // False leaves the events that arrive meanwhile in Xlib's queue for Dispatch; True would throw
    // them away.
    void Sync() override { XSync(dpy_, False); }
    std::uint64_t FindTopLevelWindow(const std::string& className, const std::wstring& title) override;
    bool ShowTopLevelWindow(std::uint64_t window) override;

    bool Start() override;
    void Stop() override;

    int Dispatch();

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // False creates an atom that no client has named yet, so a property can be written whether or
    // not a window manager knows it.
    Atom A(const char* name) { return XInternAtom(dpy_, name, False); }
    // Rounds to the nearest pixel. As the scale is at least 1, a logical value survives the way
    // there and back: at 1.5, 3 becomes 5 and 5 becomes 3 again. The other way it may not: device
    // 4 becomes 3 and then 5.
    long Dev(long logical) const { return std::lround(static_cast<double>(logical) * scale_); }
    long Logical(long device) const { return std::lround(static_cast<double>(device) / scale_); }
    // Scales the edges and not the size, so rectangles that touch still touch afterwards. The
    // width can then depend on the position: at 1.5, 0..1 becomes 0..2, but 1..2 becomes 2..3.
    RECT DevRect(const RECT& r) const { return RECT{Dev(r.left), Dev(r.top), Dev(r.right), Dev(r.bottom)}; }

    // The caller must hold mutex_ for as long as it uses the pointer. Adding other windows does
    // not move the entry, erasing this one ends it.
    Native* FindLocked(HWND hwnd);
    HWND HwndOf(Window win);
    Window WinOf(HWND hwnd);
    void SetNetState(Native& n, Atom state, bool on);
    void SendToRoot(Window win, Atom type, long a, long b, long c, long d, long e);
    void Activate(Native& n);
    void GrabForMenu(Native& n);
    void ReleaseMenuGrab();
    void OnGrabbedKey(XKeyEvent& ev, bool press);
    void ReadWorkArea();

    void Handle(XEvent& ev);
    void OnButtonPress(HWND hwnd, Native info, XButtonEvent& ev);
    void OnKey(HWND hwnd, XKeyEvent& ev, bool press);
    void StartMoveResize(HWND hwnd, Window win, LRESULT hit, const XButtonEvent& ev);
    void DragTo(int rootX, int rootY);
    // The enabled window that a disabled one waits for (its modal box).
    HWND BlockingWindow(HWND disabled);
    LPARAM ClientPoint(int x, int y) const { return MakeLParam(Logical(x), Logical(y)); }

    Display* dpy_;
    int screen_ = 0;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    // visual_, depth_ and colormap_ belong together: windows are created with all three, and
    // Present must build its images for the same visual and depth, or the server refuses them.
    int depth_ = 24;
    Colormap colormap_ = 0;
    // Read once in Init, like wmPresent_ and wmMoveResize_, and kept for the life of the
    // connection.
    bool composited_ = false;
    bool wmPresent_ = false;
    bool wmMoveResize_ = false;
    double scale_ = 1.0;
    // Indexed by the value of PointerShape, so the order in which Init creates them must follow
    // the enum.
    Cursor cursors_[3] = {0, 0, 0};

    // Recursive because Attach holds it while it calls OnTitle, OnRaise, OnOpacity and OnShow,
    // which take it again.
    mutable std::recursive_mutex mutex_;
    std::map<HWND, Native> natives_;
    std::map<Window, HWND> byWindow_;

    // Event state, touched only on the reading thread.
    Time lastPressTime_ = 0;
    unsigned lastPressButton_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    Window lastPressWin_ = 0;
    // Keeps a third quick press from making a second double click out of the same presses.
    bool lastWasDouble_ = false;
    Drag drag_;
    HWND menu_ = nullptr;   // the menu holding the pointer grab
    bool keyGrab_ = false;  // the keyboard is the hooks'
    std::bitset<256> keysDown_;   // while keyGrab_, by X key code
    // The compose objects stay null when the locale has no compose table; OnKey then takes every
    // key symbol as it comes.
    xkb_context* xkb_ = nullptr;
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
};

X11WindowSystem::~X11WindowSystem() {
    // The keyboard is given back before the connection goes.
    if (GetKeyboardHookSource() == this) SetKeyboardHookSource(nullptr);
    // The loop's callback holds a pointer to this object, so it is removed before anything that
    // Dispatch uses is torn down. Sources belong to the calling thread's loop, so destruction must
    // happen on the thread that opened the connection.
    SetLoopEventSource(ConnectionNumber(dpy_), nullptr);
    {
        Lock l(mutex_);
        for (auto& [h, n] : natives_) {
            if (n.gc) XFreeGC(dpy_, n.gc);
            XDestroyWindow(dpy_, n.win);
        }
        natives_.clear();
        byWindow_.clear();
    }
    for (Cursor c : cursors_) {
        if (c) XFreeCursor(dpy_, c);
    }
    if (colormap_) XFreeColormap(dpy_, colormap_);
    if (compose_) xkb_compose_state_unref(compose_);
    if (composeTable_) xkb_compose_table_unref(composeTable_);
    if (xkb_) xkb_context_unref(xkb_);
    XCloseDisplay(dpy_);
}

// Each feature that is missing has a fallback: the default visual without a compositor, scale 1
// without resources, the whole screen without a work area. The scale has to be read before
// ReadWorkArea, which divides by it. The loop and the keyboard hook are registered last, when all
// that Dispatch uses is in place.
bool X11WindowSystem::Init() {
    const int fd = ConnectionNumber(dpy_);
    // A program started from this one must not inherit the connection, which would otherwise stay
    // open after we close it.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    depth_ = DefaultDepth(dpy_, screen_);

    // A compositing manager announces itself by owning a selection named after its screen, for
    // example _NET_WM_CM_S0.
    const std::string cm = "_NET_WM_CM_S" + std::to_string(screen_);
    composited_ = XGetSelectionOwner(dpy_, A(cm.c_str())) != None;
    XVisualInfo want{};
    want.screen = screen_;
    want.depth = 32;
    want.c_class = TrueColor;
    int count = 0;
    // With a compositor the windows get an alpha channel (round corners, the
    // pop-in's fade); without one alpha would only show as black.
    if (composited_) {
        if (XVisualInfo* infos = XGetVisualInfo(dpy_, VisualScreenMask | VisualDepthMask | VisualClassMask, &want, &count)) {
            if (count > 0) {
                visual_ = infos[0].visual;
                depth_ = 32;
            }
            XFree(infos);
        }
    }
    // A window needs a colormap made for its own visual. The 32-bit visual is not the root's, so
    // the root's colormap could not be inherited and window creation would fail.
    colormap_ = XCreateColormap(dpy_, root_, visual_, AllocNone);

    if (const char* res = XResourceManagerString(dpy_)) scale_ = ScaleFromXResources(res);

    // A window manager announces itself and what it supports on the root window.
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Success only says that the request worked. A property that does not exist also gives
    // Success, with no data, hence the second test.
    if (XGetWindowProperty(dpy_, root_, A("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success && data) {
        wmPresent_ = items == 1;
        XFree(data);
        data = nullptr;
    }
    if (wmPresent_ && XGetWindowProperty(dpy_, root_, A("_NET_SUPPORTED"), 0, 4096, False, XA_ATOM, &type, &format,
                                         &items, &after, &data) == Success && data) {
        const Atom moveResize = A("_NET_WM_MOVERESIZE");
        auto* atoms = reinterpret_cast<Atom*>(data);
        wmMoveResize_ = std::find(atoms, atoms + items, moveResize) != atoms + items;
        XFree(data);
    }
    ReadWorkArea();

    cursors_[0] = XCreateFontCursor(dpy_, XC_left_ptr);
    cursors_[1] = XCreateFontCursor(dpy_, XC_xterm);
    cursors_[2] = XCreateFontCursor(dpy_, XC_hand2);

    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (xkb_) {
        composeTable_ = xkb_compose_table_new_from_locale(xkb_, ComposeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (composeTable_) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
    }
    // A held key repeats as presses only, as the hook reports it; without this
    // every repeat would also come as a release.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &detectable);
    SetLoopEventSource(fd, [this] { return Dispatch(); });
    SetKeyboardHookSource(this);
    return true;
}

// The property holds x, y, width and height for each desktop, and the first four values are used.
// 0, 30, 1920, 1050 becomes the rectangle 0, 30, 1920, 1080, and at scale 1.5 the layer gets 0,
// 20, 1280, 720.
void X11WindowSystem::ReadWorkArea() {
    RECT work{0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, root_, A("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success && data) {
        if (items >= 4) {
            auto* v = reinterpret_cast<long*>(data);
            work = RECT{v[0], v[1], v[0] + v[2], v[1] + v[3]};
        }
        XFree(data);
    }
    SetWorkArea(RECT{Logical(work.left), Logical(work.top), Logical(work.right), Logical(work.bottom)});
}

Native* X11WindowSystem::FindLocked(HWND hwnd) {
    auto it = natives_.find(hwnd);
    return it == natives_.end() ? nullptr : &it->second;
}

// The lock is gone when this returns, so the handle may be detached right afterwards; Handle looks
// it up again before it uses the entry.
HWND X11WindowSystem::HwndOf(Window win) {
    Lock l(mutex_);
    auto it = byWindow_.find(win);
    return it == byWindow_.end() ? nullptr : it->second;
}

Window X11WindowSystem::WinOf(HWND hwnd) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    return n ? n->win : 0;
}

// Creates the window unmapped, sets the properties a window manager reads when it is mapped, and
// enters it in both maps. Only then is the handle's present state replayed through the On methods,
// because they find the window through natives_. A second call for an attached handle returns true
// and changes nothing, even when the kind differs.
bool X11WindowSystem::Attach(HWND hwnd, NativeKind kind) {
    if (!IsWindow(hwnd)) return false;
    Lock l(mutex_);
    if (natives_.count(hwnd)) return true;
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    const RECT dev = DevRect(rc);
    XSetWindowAttributes attrs{};
    attrs.colormap = colormap_;
    // Must be given: a window whose depth differs from its parent's cannot take over the parent's
    // border, and the server would refuse to create it.
    attrs.border_pixel = 0;
    // With no background the server does not clear exposed areas before WM_PAINT has them drawn,
    // which would show as flicker.
    attrs.background_pixmap = None;
    attrs.event_mask = kEventMask;
    // The window manager leaves such a window alone, so a menu appears exactly where it is put and
    // gets no frame.
    attrs.override_redirect = kind == NativeKind::Menu ? True : False;
    attrs.bit_gravity = NorthWestGravity;
    // X refuses a window of zero width or height, so an empty rectangle still gives one pixel.
    const Window win = XCreateWindow(dpy_, root_, static_cast<int>(dev.left), static_cast<int>(dev.top),
                                     static_cast<unsigned>(std::max(1L, dev.Width())),
                                     static_cast<unsigned>(std::max(1L, dev.Height())), 0, depth_, InputOutput,
                                     visual_, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask |
                                                  CWOverrideRedirect | CWBitGravity,
                                     &attrs);
    if (!win) return false;

    XClassHint classHint{};
    char name[] = "periconf";
    classHint.res_name = name;
    classHint.res_class = name;
    XSizeHints size{};
    // States the position as intended, so that a window manager does not choose a place of its
    // own.
    size.flags = USPosition | USSize | PPosition | PSize;
    size.x = static_cast<int>(dev.left);
    size.y = static_cast<int>(dev.top);
    size.width = static_cast<int>(dev.Width());
    size.height = static_cast<int>(dev.Height());
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMProperties(dpy_, win, nullptr, nullptr, nullptr, 0, &size, &hints, &classHint);
    // Without this protocol a window manager closes a window by cutting the client's connection,
    // which would end the whole program. With it, the close request arrives in Handle as a
    // ClientMessage.
    Atom protocols[] = {A("WM_DELETE_WINDOW")};
    XSetWMProtocols(dpy_, win, protocols, 1);
    // Xlib reads format 32 values as long, so the address of a plain pid_t would make it read past
    // the variable.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, win, A("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // The skins draw their own title bars and borders.
    const long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(dpy_, win, A("_MOTIF_WM_HINTS"), A("_MOTIF_WM_HINTS"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    const Atom windowType = A(kind == NativeKind::Normal  ? "_NET_WM_WINDOW_TYPE_NORMAL"
                              : kind == NativeKind::Popup ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                                          : "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    XChangeProperty(dpy_, win, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&windowType), 1);
    HWND owner = GetOwnerWindow(hwnd);
    // Works only when the owner has been attached before; the hint is not added later. A window
    // without an owner finds no entry here.
    if (Native* o = FindLocked(owner)) XSetTransientForHint(dpy_, win, o->win);
    if (kind != NativeKind::Normal) {
        // Written straight to the property, as the window is not mapped yet. SetNetState later
        // edits this list instead of replacing it, so the two entries survive.
        const Atom skip[] = {A("_NET_WM_STATE_SKIP_TASKBAR"), A("_NET_WM_STATE_SKIP_PAGER")};
        XChangeProperty(dpy_, win, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(skip), 2);
    }

    Native n;
    n.hwnd = hwnd;
    n.win = win;
    n.kind = kind;
    // A graphics context fits only drawables of the depth it was made for, so it is created on the
    // window and not on the root.
    n.gc = XCreateGC(dpy_, win, 0, nullptr);
    n.width = static_cast<int>(dev.Width());
    n.height = static_cast<int>(dev.Height());
    natives_[hwnd] = n;
    byWindow_[win] = hwnd;

    OnTitle(hwnd, GetWindowTitle(hwnd));
    if (IsWindowTopmost(hwnd)) OnRaise(hwnd, true, false);
    if (GetWindowOpacity(hwnd) < 1.0) OnOpacity(hwnd, GetWindowOpacity(hwnd));
    // Shown last, so the window manager finds title, state and opacity in place when it handles
    // the map request.
    if (IsWindowVisible(hwnd)) OnShow(hwnd, true, IsIconic(hwnd));
    XFlush(dpy_);
    return true;
}

bool X11WindowSystem::IsAttached(HWND hwnd) const {
    Lock l(mutex_);
    return natives_.count(hwnd) != 0;
}

// The pointer leads into natives_, so the window's id is used up before that entry is erased.
// Events still queued for the window find no handle in Handle and are dropped.
void X11WindowSystem::Detach(HWND hwnd) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n) return;
    // menu_ must not outlast its window: OnButtonPress would go on treating presses elsewhere as
    // presses outside an open menu.
    if (menu_ == hwnd) ReleaseMenuGrab();
    if (drag_.hwnd == hwnd) drag_ = Drag{};
    if (n->gc) XFreeGC(dpy_, n->gc);
    XDestroyWindow(dpy_, n->win);
    byWindow_.erase(n->win);
    natives_.erase(hwnd);
    XFlush(dpy_);
}

void X11WindowSystem::OnShow(HWND hwnd, bool visible, bool minimized) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n) return;
    if (!visible) {
        // Withdrawing does more than unmapping: it also sends the window manager the notice to
        // forget the window, which is needed when the window is minimised and thus already
        // unmapped.
        XWithdrawWindow(dpy_, n->win, screen_);
    } else if (minimized) {
        // Minimising is a request to the window manager, which handles only windows it has been
        // asked to map.
        if (!n->mapped) XMapWindow(dpy_, n->win);
        XIconifyWindow(dpy_, n->win, screen_);
    } else {
        XMapRaised(dpy_, n->win);
        // On a first show the window is not mapped yet, and giving it the keyboard has to wait.
        // The MapNotify case in Handle does it then.
        if (n->mapped) Activate(*n);
    }
    XFlush(dpy_);
}

// Only asks for the change. The result comes back as ConfigureNotify, where Handle records the
// real size and sends WM_SIZE if it differs; width and height are therefore left alone here.
void X11WindowSystem::OnMove(HWND hwnd, const RECT& rect) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n) return;
    const RECT dev = DevRect(rect);
    XMoveResizeWindow(dpy_, n->win, static_cast<int>(dev.left), static_cast<int>(dev.top),
                      static_cast<unsigned>(std::max(1L, dev.Width())), static_cast<unsigned>(std::max(1L, dev.Height())));
    XFlush(dpy_);
}

void X11WindowSystem::OnTitle(HWND hwnd, const std::wstring& title) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n) return;
    const std::string utf8 = text::WideToUtf8(title);
    const Atom utf8Type = A("UTF8_STRING");
    // WM_NAME gets the same text for programs that do not read _NET_WM_NAME. The length is passed
    // along, so no terminator is stored.
    for (const char* prop : {"_NET_WM_NAME", "WM_NAME"}) {
        XChangeProperty(dpy_, n->win, A(prop), utf8Type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    }
    XFlush(dpy_);
}

// Once a window is mapped, its state list belongs to the window manager, and a change has to be
// asked for with a message. The caller must hold mutex_.
void X11WindowSystem::SetNetState(Native& n, Atom state, bool on) {
    if (!n.mapped) {
        // Before mapping the window manager reads the property itself.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> states;
        if (XGetWindowProperty(dpy_, n.win, A("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &items,
                               &after, &data) == Success && data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            states.assign(atoms, atoms + items);
            XFree(data);
        }
        // Taking the state out first serves both cases: it is the whole job when switching off,
        // and it prevents a duplicate when switching on.
        states.erase(std::remove(states.begin(), states.end(), state), states.end());
        if (on) states.push_back(state);
        XChangeProperty(dpy_, n.win, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
        return;
    }
    // 1 adds the state and 0 removes it. The 0 after the state leaves the second state slot empty,
    // and the 1 marks the request as coming from an ordinary application.
    SendToRoot(n.win, A("_NET_WM_STATE"), on ? 1 : 0, static_cast<long>(state), 0, 1, 0);
}

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Another program's window may go at any moment: an error about it must not
// end this program (Xlib's default handler exits).
class ForeignWindowErrors {
public:
    // X errors arrive late. The sync lets those of earlier requests reach the old handler, so that
    // only errors raised during this object's life are ignored.
    explicit ForeignWindowErrors(Display* dpy) : dpy_(dpy) {
        XSync(dpy_, False);
        old_ = XSetErrorHandler(IgnoreXError);
    }
    // The sync comes first, so errors of the last requests are reported while they are still
    // ignored; restored earlier, the old handler would get them. The handler is set for the whole
    // process, so such an object should live only briefly.
    ~ForeignWindowErrors() {
        XSync(dpy_, False);
        XSetErrorHandler(old_);
    }
    ForeignWindowErrors(const ForeignWindowErrors&) = delete;
    ForeignWindowErrors& operator=(const ForeignWindowErrors&) = delete;

private:
    Display* dpy_;
    XErrorHandler old_ = nullptr;
};

} // namespace

// Returns the first candidate whose class and title both match exactly. A window that goes away
// during the search makes its own requests fail and is passed over.
std::uint64_t X11WindowSystem::FindTopLevelWindow(const std::string& className, const std::wstring& title) {
    Lock l(mutex_);
    ForeignWindowErrors errors(dpy_);
    // The window manager's list of client windows; without one, the root's children.
    std::vector<Window> candidates;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, root_, A("_NET_CLIENT_LIST"), 0, 65536, False, XA_WINDOW, &type, &format, &items,
                           &after, &data) == Success && data) {
        auto* list = reinterpret_cast<Window*>(data);
        candidates.assign(list, list + items);
        XFree(data);
    }
    if (candidates.empty()) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy_, root_, &rootReturn, &parent, &children, &count) && children) {
            candidates.assign(children, children + count);
            XFree(children);
        }
    }
    const std::string wantedTitle = text::WideToUtf8(title);
    const Atom utf8Type = A("UTF8_STRING");
    for (const Window win : candidates) {
        if (byWindow_.count(win)) continue;   // our own windows are not another program's
        XClassHint hint{};
        if (!XGetClassHint(dpy_, win, &hint)) continue;
        // Either part of the class may be null, so each is tested before the comparison.
        const bool classMatches = (hint.res_name && className == hint.res_name) ||
                                  (hint.res_class && className == hint.res_class);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (!classMatches) continue;
        std::string name;
        data = nullptr;
        // The length counts units of 4 bytes, so up to 4096 bytes of the title are read.
        // XFetchName serves windows that have no _NET_WM_NAME.
        if (XGetWindowProperty(dpy_, win, A("_NET_WM_NAME"), 0, 1024, False, utf8Type, &type, &format, &items, &after,
                               &data) == Success && data) {
            name.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        } else if (char* fetched = nullptr; XFetchName(dpy_, win, &fetched) && fetched) {
            name = fetched;
            XFree(fetched);
        }
        if (name == wantedTitle) return static_cast<std::uint64_t>(win);
    }
    return 0;
}

bool X11WindowSystem::ShowTopLevelWindow(std::uint64_t window) {
    Lock l(mutex_);
    ForeignWindowErrors errors(dpy_);
    const auto win = static_cast<Window>(window);
    XWindowAttributes wa{};
    // The id may be older than the window's end, so the server is asked whether it still exists.
    // True means that the requests were sent, not that the window is in front already.
    if (!win || !XGetWindowAttributes(dpy_, win, &wa)) return false;
    // Mapping a minimised client asks for its normal state again.
    XMapRaised(dpy_, win);
    if (wmPresent_) SendToRoot(win, A("_NET_ACTIVE_WINDOW"), 1, CurrentTime, 0, 0, 0);
    XFlush(dpy_);
    return true;
}

// The event names the window it is about but is sent to the root, where a window manager listens
// with these two masks. Without one nobody receives it and it is lost without an error.
void X11WindowSystem::SendToRoot(Window win, Atom type, long a, long b, long c, long d, long e) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = a;
    ev.xclient.data.l[1] = b;
    ev.xclient.data.l[2] = c;
    ev.xclient.data.l[3] = d;
    ev.xclient.data.l[4] = e;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// A window manager decides about the focus itself, so it is asked; without one the focus is set
// directly. Menus are left out, as they work with a grab. The caller must hold mutex_.
void X11WindowSystem::Activate(Native& n) {
    if (n.kind == NativeKind::Menu) return;
    if (wmPresent_) {
        SendToRoot(n.win, A("_NET_ACTIVE_WINDOW"), 1, CurrentTime, 0, 0, 0);
    } else {
        XWindowAttributes wa{};
        // Focus on a window that is not viewable is an X error, which Xlib's default handler
        // answers by ending the program.
        if (XGetWindowAttributes(dpy_, n.win, &wa) && wa.map_state == IsViewable)
            XSetInputFocus(dpy_, n.win, RevertToParent, CurrentTime);
    }
}

// Activation is skipped for a window not yet mapped; the MapNotify case makes up for it when the
// handle is the foreground window by then.
void X11WindowSystem::OnRaise(HWND hwnd, bool topmost, bool activate) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n) return;
    if (n->topmost != topmost) {
        n->topmost = topmost;
        SetNetState(*n, A("_NET_WM_STATE_ABOVE"), topmost);
    }
    XRaiseWindow(dpy_, n->win);
    if (activate && n->mapped) Activate(*n);
    XFlush(dpy_);
}

void X11WindowSystem::OnOpacity(HWND hwnd, double opacity) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n) return;
    const Atom prop = A("_NET_WM_WINDOW_OPACITY");
    // A window without the property is shown opaque, so full opacity removes it.
    if (opacity >= 1.0) {
        XDeleteProperty(dpy_, n->win, prop);
    } else {
        // The full 32-bit range stands for 1.0: 0.5 gives 2147483647, and the compositor scales it
        // back.
        const unsigned long value = static_cast<unsigned long>(std::clamp(opacity, 0.0, 1.0) * 0xFFFFFFFFu);
        XChangeProperty(dpy_, n->win, prop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }
    XFlush(dpy_);
}

void X11WindowSystem::SetIcon(HWND hwnd, int width, int height, const std::uint32_t* argb) {
    if (width <= 0 || height <= 0 || !argb) return;
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n) return;
    // Format 32 properties are arrays of long, whatever its size.
    std::vector<long> data;
    // Two entries for the size and one per pixel, row by row: a 16 x 16 icon makes 258.
    data.reserve(2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    data.push_back(width);
    data.push_back(height);
    for (long i = 0; i < static_cast<long>(width) * height; ++i) data.push_back(static_cast<long>(argb[i]));
    XChangeProperty(dpy_, n->win, A("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XFlush(dpy_);
}

void X11WindowSystem::SetCursor(HWND hwnd, PointerShape shape) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n || n->cursor == shape) return;
    n->cursor = shape;
    XDefineCursor(dpy_, n->win, cursors_[static_cast<int>(shape)]);
    XFlush(dpy_);
}

void X11WindowSystem::Present(HWND hwnd, const std::uint32_t* pixels, int strideBytes, int width, int height,
                              const RECT& dirty) {
    Lock l(mutex_);
    Native* n = FindLocked(hwnd);
    if (!n || !pixels || width <= 0 || height <= 0) return;
    // Clipped to the buffer, since the copy below would read outside it. With a buffer 100 wide, a
    // dirty range of 90..120 copies 10 columns, and a range wholly outside copies nothing.
    const long left = std::max(0L, dirty.left), top = std::max(0L, dirty.top);
    const long right = std::min<long>(width, dirty.right), bottom = std::min<long>(height, dirty.bottom);
    if (right <= left || bottom <= top) return;
    // The image only wraps the caller's pixels. XPutImage takes its copy of them before it
    // returns, so the caller may draw into the buffer again afterwards.
    XImage* image = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels)),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, strideBytes);
    if (!image) return;
    // The same corner is given for source and target because the buffer covers the whole window.
    XPutImage(dpy_, n->win, n->gc, image, static_cast<int>(left), static_cast<int>(top), static_cast<int>(left),
              static_cast<int>(top), static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    // XDestroyImage frees whatever data points to, so it is cleared first.
    image->data = nullptr;   // the caller's buffer
    XDestroyImage(image);
    XFlush(dpy_);
}

// Called on MapNotify, because a grab on a window that is not viewable fails. With True, presses
// in our other windows are still reported to those windows, and presses elsewhere go to the menu
// window. OnButtonPress therefore tests both for another handle and for a point outside the menu.
void X11WindowSystem::GrabForMenu(Native& n) {
    // Presses anywhere come to us while the menu is open, so one outside it
    // closes it.
    XGrabPointer(dpy_, n.win, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    // The hooks keep the keyboard they hold.
    if (!keyGrab_) XGrabKeyboard(dpy_, n.win, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    menu_ = n.hwnd;
}

// The keyboard is left alone while a hook holds it: a client has one keyboard grab at a time, so
// ungrabbing here would end the hook's.
void X11WindowSystem::ReleaseMenuGrab() {
    XUngrabPointer(dpy_, CurrentTime);
    if (!keyGrab_) XUngrabKeyboard(dpy_, CurrentTime);
    menu_ = nullptr;
}

// The grab reports keys on the root window, which has no handle, so Dispatch has to turn them
// aside before Handle would drop them. A keyboard grab held by an open menu is replaced, and Stop
// gives it back. A second Start changes nothing.
bool X11WindowSystem::Start() {
    Lock l(mutex_);
    if (keyGrab_) return true;
    const int status = XGrabKeyboard(dpy_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status != GrabSuccess) {
        OutputDebugStringA(std::string("keyboard: cannot take the keyboard for the key hook: ") + GrabFailure(status));
        return false;
    }
    keyGrab_ = true;
    // Keys already down count for the system-key messages; their releases come to us.
    char keys[32] = {};
    XQueryKeymap(dpy_, keys);
    keysDown_.reset();
    // The server answers with 256 bits, lowest bit first: key code 64, the left Alt, is bit 0 of
    // byte 8.
    for (unsigned code = 0; code < 256; ++code) keysDown_[code] = (keys[code / 8] >> (code % 8)) & 1;
    return true;
}

void X11WindowSystem::Stop() {
    Lock l(mutex_);
    if (!keyGrab_) return;
    keyGrab_ = false;
    // Without an open menu menu_ is null, the lookup finds nothing, and the keyboard is set free.
    const Native* menu = FindLocked(menu_);
    if (menu && menu->mapped) XGrabKeyboard(dpy_, menu->win, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    else XUngrabKeyboard(dpy_, CurrentTime);
    // Handled by the server before we go on, so the keyboard is free for others at once.
    XSync(dpy_, False);
}

void X11WindowSystem::OnGrabbedKey(XKeyEvent& ev, bool press) {
    // Recorded before the early return below, so keys the hooks have no scan code for are tracked
    // too. It also comes before the modifier tests, so a modifier's own event counts for itself.
    if (ev.keycode < keysDown_.size()) keysDown_[ev.keycode] = press;
    const std::optional<HookScanCode> scan = EvdevToHookScanCode(static_cast<int>(ev.keycode) - 8);
    if (!scan) return;
    // System keys: while an Alt key is held without Ctrl, and F10.
    const bool alt = keysDown_[kLeftAltCode] || keysDown_[kRightAltCode];
    const bool ctrl = keysDown_[kLeftCtrlCode] || keysDown_[kRightCtrlCode];
    // Pressing Alt and then F4 gives WM_SYSKEYDOWN twice. When Alt is released first, it is
    // already marked as up here, so its own release comes as WM_KEYUP, and so does the F4 release
    // after it. Alt together with Ctrl gives the ordinary messages.
    const bool sys = (alt && !ctrl) || static_cast<int>(ev.keycode) - 8 == kEvdevF10;
    const UINT message = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    KeyEventRecord record;
    // Index 0 is the symbol without modifiers, so Shift with 1 still reports the key 1.
    record.vkCode = static_cast<UINT>(VirtualKey(XLookupKeysym(&ev, 0)));
    record.scanCode = scan->scanCode;
    record.extended = scan->extended;
    record.time = static_cast<std::uint32_t>(ev.time);
    record.hasTime = true;
    if (DeliverKeyEvent(message, record)) return;
    // No hook took it: it goes where the keyboard's focus is in this program,
    // as it would without the grab. Other programs cannot have it while we hold it.
    const HWND focus = GetForegroundWindow();
    if (focus && IsAttached(focus)) OnKey(focus, ev, press);
}

// Only attached windows that the disabled one owns directly are looked at, and the first that is
// visible and enabled is taken. Null when there is none; the press is then simply dropped.
HWND X11WindowSystem::BlockingWindow(HWND disabled) {
    Lock l(mutex_);
    for (auto& [h, n] : natives_) {
        if (h != disabled && GetOwnerWindow(h) == disabled && IsWindowVisible(h) && IsWindowEnabled(h)) return h;
    }
    return nullptr;
}

// Returns the number of events read, as the loop expects of a source. After the break for a
// grabbed key, events may remain in Xlib's own queue, where waiting on the connection would not
// show them. The loop calls this again before it waits, and that picks them up.
int X11WindowSystem::Dispatch() {
    int handled = 0;
    while (XPending(dpy_) > 0) {
        // Local to each turn, because a handler may run a modal loop that enters Dispatch again
        // while Handle is still using this event.
        XEvent ev;
        XNextEvent(dpy_, &ev);
        ++handled;
        if (keyGrab_ && (ev.type == KeyPress || ev.type == KeyRelease)) {
            OnGrabbedKey(ev.xkey, ev.type == KeyPress);
            // What a hook posted for this key is handled before the next key.
            break;
        }
        Handle(ev);
    }
    // Xlib buffers requests; those made by the handlers must reach the server before the thread
    // goes to sleep.
    XFlush(dpy_);
    return handled;
}

void X11WindowSystem::StartMoveResize(HWND hwnd, Window win, LRESULT hit, const XButtonEvent& ev) {
    const long direction = MoveResizeDirection(hit);
    if (wmMoveResize_) {
        // The window manager takes over the pointer from the press's implicit grab.
        XUngrabPointer(dpy_, CurrentTime);
        // The pointer position is sent in root coordinates and device pixels, as the window
        // manager works without our scale.
        SendToRoot(win, A("_NET_WM_MOVERESIZE"), ev.x_root, ev.y_root, direction, static_cast<long>(ev.button), 1);
        XFlush(dpy_);
        return;
    }
    // No window manager to ask: the press's implicit grab keeps the motion coming
    // to this window, and we move it ourselves.
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    drag_ = Drag{hwnd, hit, ev.x_root, ev.y_root, DevRect(rc)};
}

// Works from the rectangle at the press. Pressed at 500, 300 with the pointer now at 520, 290, a
// caption drag moves 100, 100, 400, 300 to 120, 90, 420, 290. The handle's own rectangle follows
// through ConfigureNotify.
void X11WindowSystem::DragTo(int rootX, int rootY) {
    const long dx = rootX - drag_.rootX, dy = rootY - drag_.rootY;
    RECT r = drag_.start;
    switch (drag_.hit) {
    case HTCAPTION: r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; break;
    case HTLEFT: r.left += dx; break;
    case HTRIGHT: r.right += dx; break;
    case HTTOP: r.top += dy; break;
    case HTBOTTOM: r.bottom += dy; break;
    case HTTOPLEFT: r.left += dx; r.top += dy; break;
    case HTTOPRIGHT: r.right += dx; r.top += dy; break;
    case HTBOTTOMLEFT: r.left += dx; r.bottom += dy; break;
    case HTBOTTOMRIGHT: r.right += dx; r.bottom += dy; break;
    default: return;
    }
    // In device pixels. A motion that would shrink the window further is ignored, which also keeps
    // a negative size from turning into a huge unsigned one below.
    if (r.Width() < 16 || r.Height() < 16) return;
    const Window win = WinOf(drag_.hwnd);
    if (!win) return;
    XMoveResizeWindow(dpy_, win, static_cast<int>(r.left), static_cast<int>(r.top), static_cast<unsigned>(r.Width()),
                      static_cast<unsigned>(r.Height()));
}

// A press passes several stages, and each may end it: an open menu, a disabled window, activation,
// the hit test, and only then the button message. info is a copy, because the handlers called on
// the way may detach the window.
void X11WindowSystem::OnButtonPress(HWND hwnd, Native info, XButtonEvent& ev) {
    if (menu_ && hwnd != menu_) {
        // A press outside the open menu closes it and goes no further.
        SendMessage(menu_, WM_KILLFOCUS, 0, 0);
        return;
    }
    // Under the menu's grab a press outside all our windows is reported to the menu window itself;
    // only its coordinates show that it lies outside.
    if (menu_ && (ev.x < 0 || ev.y < 0 || ev.x >= info.width || ev.y >= info.height)) {
        SendMessage(menu_, WM_KILLFOCUS, 0, 0);
        return;
    }
    if (!IsWindowEnabled(hwnd)) {
        if (HWND modal = BlockingWindow(hwnd)) {
            BringWindowToTop(modal);
            SetForegroundWindow(modal);
        }
        return;
    }
    if (!wmPresent_ && info.kind != NativeKind::Menu) {
        // Without a window manager we give the keyboard to the window pressed,
        // at once: keys typed after the press must find it there.
        XSetInputFocus(dpy_, info.win, RevertToParent, CurrentTime);
        XFlush(dpy_);
    }
    if (info.kind != NativeKind::Menu && GetForegroundWindow() != hwnd) {
        // A press into a window that is not the active one activates it first.
        NoteForegroundFromSystem(hwnd);
        SendMessage(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                    MakeLParam(HTCLIENT, ev.button == Button1 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN));
        // The handler may have destroyed the window in answer to the message.
        if (!IsWindow(hwnd)) return;
    }
    const LPARAM pt = ClientPoint(ev.x, ev.y);
    switch (ev.button) {
    case Button1: {
        const LRESULT hit = SendMessage(hwnd, WM_NCHITTEST, 0, MakeLParam(Logical(ev.x_root), Logical(ev.y_root)));
        // The hit test ran a handler, so the window may be gone. A press that starts a move or
        // resize returns before the double-click state is touched and sends no button message.
        if (MoveResizeDirection(hit) >= 0 && IsWindow(hwnd)) {
            StartMoveResize(hwnd, info.win, hit, ev);
            return;
        }
        // Presses at 0, 200 and 400 ms on one spot give down, double click and down: the second
        // sets lastWasDouble_, which keeps the third from pairing with it. Time and distance are
        // measured from the latest press, which need not be the first of a pair.
        const bool dbl = !lastWasDouble_ && lastPressButton_ == ev.button && lastPressWin_ == ev.window &&
                         ev.time - lastPressTime_ <= kDoubleClickMs &&
                         std::abs(ev.x - lastPressX_) <= kDoubleClickSlop &&
                         std::abs(ev.y - lastPressY_) <= kDoubleClickSlop;
        lastWasDouble_ = dbl;
        lastPressTime_ = ev.time;
        lastPressButton_ = ev.button;
        lastPressWin_ = ev.window;
        lastPressX_ = ev.x;
        lastPressY_ = ev.y;
        SendMessage(hwnd, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, pt);
        return;
    }
    case Button3: SendMessage(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, pt); return;
    // X reports a wheel notch as a press of button 4 or 5. The release that follows sends no
    // message.
    case Button4:
    case Button5: {
        const int delta = ev.button == Button4 ? 120 : -120;
        // Narrowed to 16 bits first, so only the high word is filled: -120 becomes 0xFF88 and then
        // 0xFF880000.
        const WPARAM wp = static_cast<WPARAM>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(delta)) << 16);
        SendMessage(hwnd, WM_MOUSEWHEEL, wp, pt);
        return;
    }
    default: return;
    }
}

// A press sends WM_KEYDOWN and then one WM_CHAR per character; a release sends only WM_KEYUP and
// is not fed to the compose state. A disabled window gets neither.
void X11WindowSystem::OnKey(HWND hwnd, XKeyEvent& ev, bool press) {
    if (!IsWindowEnabled(hwnd)) return;
    char buf[32];
    KeySym sym = NoSymbol;
    XLookupString(&ev, buf, sizeof buf, &sym, nullptr);
    // The symbol without modifiers names the key; the one with modifiers is used only when the key
    // has no plain symbol.
    const WPARAM vk = VirtualKey(XLookupKeysym(&ev, 0) != NoSymbol ? XLookupKeysym(&ev, 0) : sym);
    // The evdev code goes in from bit 16 up, with a repeat count of 1 in the low word: X key code
    // 38 gives 30 << 16 | 1 = 0x1E0001.
    const LPARAM lp = static_cast<LPARAM>((static_cast<std::uint32_t>(ev.keycode) - 8) << 16 | 1);
    if (!press) {
        if (vk) SendMessage(hwnd, WM_KEYUP, vk, lp);
        return;
    }
    std::u32string chars;
    bool swallowed = false;
    if (compose_ && sym != NoSymbol) {
        // Modifier keys are not accepted by the feed and leave a sequence as it is, so Shift can
        // be pressed in the middle of one.
        if (xkb_compose_state_feed(compose_, static_cast<xkb_keysym_t>(sym)) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(compose_)) {
            // A dead acute followed by e: the first press stops here and sends nothing, the second
            // ends as composed and sends WM_KEYDOWN for E and WM_CHAR for é.
            case XKB_COMPOSE_COMPOSING: swallowed = true; break;
            case XKB_COMPOSE_COMPOSED: {
                const xkb_keysym_t composed = xkb_compose_state_get_one_sym(compose_);
                char out[64];
                if (composed != XKB_KEY_NoSymbol) {
                    if (char32_t c = xkb_keysym_to_utf32(composed)) chars += c;
                } else if (xkb_compose_state_get_utf8(compose_, out, sizeof out) > 0) {
                    for (wchar_t w : text::Utf8ToWide(out)) chars += static_cast<char32_t>(w);
                }
                xkb_compose_state_reset(compose_);
                swallowed = true;
                break;
            }
            // The key that breaks a sequence is used up with it and sends neither WM_KEYDOWN nor a
            // character.
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(compose_);
                swallowed = true;
                break;
            default: break;
            }
        }
    }
    if (!swallowed && sym != NoSymbol) {
        // Control combinations give control characters, which no edit takes.
        if (!(ev.state & ControlMask)) {
            if (char32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym))) chars += c;
        }
    }
    // Skipped for a key that only fed a sequence, as the window would otherwise act on a key the
    // input method has taken.
    if (vk && !(swallowed && chars.empty())) SendMessage(hwnd, WM_KEYDOWN, vk, lp);
    for (char32_t c : chars) {
        // Enter, Tab, Backspace, Escape and Delete have characters below 32 or equal to 127, so
        // they reach the window as WM_KEYDOWN only. The window is checked each time because the
        // handler of the message before may have destroyed it.
        if (c < 32 || c == 127 || !IsWindow(hwnd)) continue;
        SendMessage(hwnd, WM_CHAR, static_cast<WPARAM>(c), lp);
    }
}

void X11WindowSystem::Handle(XEvent& ev) {
    if (ev.type == MappingNotify) {
        // The keyboard map changed (a layout switch): key lookups use the new one.
        XRefreshKeyboardMapping(&ev.xmapping);
        return;
    }
    // Finds nothing for events that were still queued when their window was detached; these end
    // here.
    const HWND hwnd = HwndOf(ev.xany.window);
    if (!hwnd) return;
    Native info;
    {
        Lock l(mutex_);
        Native* n = FindLocked(hwnd);
        if (!n) return;
        info = *n;
    }
    switch (ev.type) {
    // One exposure may come as several events, with count telling how many follow. Their boxes are
    // joined into a single WM_PAINT: 0, 0, 10, 10 with count 1 and then 50, 0, 60, 10 with count 0
    // paint 0, 0, 60, 10.
    case Expose: {
        RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
        RECT total{};
        {
            Lock l(mutex_);
            Native* n = FindLocked(hwnd);
            if (!n) return;
            if (n->hasExposed) {
                r = RECT{std::min(r.left, n->exposed.left), std::min(r.top, n->exposed.top),
                         std::max(r.right, n->exposed.right), std::max(r.bottom, n->exposed.bottom)};
            }
            n->exposed = r;
            n->hasExposed = ev.xexpose.count > 0;
            total = r;
        }
        if (ev.xexpose.count > 0) return;
        // Rounded outwards so that a partly exposed logical pixel is painted too: at scale 1.5,
        // device 1..4 becomes 0..3.
        const RECT logical{static_cast<long>(std::floor(total.left / scale_)), static_cast<long>(std::floor(total.top / scale_)),
                           static_cast<long>(std::ceil(total.right / scale_)), static_cast<long>(std::ceil(total.bottom / scale_))};
        // The pointer to a local is good because SendMessage returns only after the handler has
        // run.
        SendMessage(hwnd, WM_PAINT, reinterpret_cast<WPARAM>(&logical), 0);
        return;
    }
    case ConfigureNotify: {
        int x = 0, y = 0;
        Window child = 0;
        // The event's own position is relative to the parent, which may be a window manager's
        // frame, so the place on the root is asked for.
        XTranslateCoordinates(dpy_, info.win, root_, 0, 0, &x, &y, &child);
        const int w = ev.xconfigure.width, h = ev.xconfigure.height;
        NoteWindowRectFromSystem(hwnd, RECT{Logical(x), Logical(y), Logical(x + w), Logical(y + h)});
        bool resized = false;
        {
            Lock l(mutex_);
            if (Native* n = FindLocked(hwnd)) {
                resized = n->width != w || n->height != h;
                n->width = w;
                n->height = h;
            }
        }
        // Sent only for a new size, so a plain move gives none, and after the lock is released,
        // since the handler may call back into this class.
        if (resized) SendMessage(hwnd, WM_SIZE, 0, MakeLParam(Logical(w), Logical(h)));
        return;
    }
    case MapNotify: {
        Native* n = nullptr;
        {
            Lock l(mutex_);
            n = FindLocked(hwnd);
            if (n) {
                n->mapped = true;
                if (n->kind == NativeKind::Menu) GrabForMenu(*n);
            }
        }
        // Restored from the task bar by the window manager.
        if (IsIconic(hwnd)) NoteWindowStateFromSystem(hwnd, true, false);
        // Brought forward before it could take the keyboard.
        if (GetForegroundWindow() == hwnd) {
            Lock l(mutex_);
            if (Native* f = FindLocked(hwnd)) Activate(*f);
        }
        return;
    }
    // The handle's state tells the causes apart: a hidden or already minimised handle needs no new
    // state, and without a window manager nobody else could have minimised it.
    case UnmapNotify: {
        {
            Lock l(mutex_);
            if (Native* n = FindLocked(hwnd)) n->mapped = false;
            if (menu_ == hwnd) ReleaseMenuGrab();
        }
        // Unmapped while we think it is shown: the window manager minimised it.
        if (IsWindowVisible(hwnd) && !IsIconic(hwnd) && wmPresent_) NoteWindowStateFromSystem(hwnd, true, true);
        return;
    }
    case ClientMessage:
        if (ev.xclient.format == 32 && static_cast<Atom>(ev.xclient.data.l[0]) == A("WM_DELETE_WINDOW") &&
            IsWindowEnabled(hwnd)) {
            // The window manager's close button takes the window's own close path.
            SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return;
    // Grabs also produce focus events although the focus itself stays where it is. Without this
    // filter, opening a menu or starting the key hook would look like a change of focus.
    case FocusIn:
        if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab || ev.xfocus.detail == NotifyPointer ||
            ev.xfocus.detail == NotifyInferior)
            return;
        // A half-typed compose sequence must not go on in the window that now gets the keys.
        if (compose_) xkb_compose_state_reset(compose_);
        if (info.kind != NativeKind::Menu) NoteForegroundFromSystem(hwnd);
        SendMessage(hwnd, WM_SETFOCUS, 0, 0);
        return;
    case FocusOut:
        if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab || ev.xfocus.detail == NotifyPointer ||
            ev.xfocus.detail == NotifyInferior)
            return;
        SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
        return;
    // Looks only at events Xlib has already read, so a steady stream of motion cannot hold the
    // loop here. It peeks before taking, and stops at another kind or window, so a motion is not
    // moved past a button press.
    case MotionNotify: {
        // Only the latest position matters, up to the next event of another kind.
        while (XEventsQueued(dpy_, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(dpy_, &next);
            if (next.type != MotionNotify || next.xany.window != ev.xany.window) break;
            XNextEvent(dpy_, &ev);
        }
        if (drag_.hwnd == hwnd) {
            DragTo(ev.xmotion.x_root, ev.xmotion.y_root);
            return;
        }
        if (!IsWindowEnabled(hwnd)) return;
        WPARAM keys = 0;
        if (ev.xmotion.state & Button1Mask) keys |= MK_LBUTTON;
        if (ev.xmotion.state & Button3Mask) keys |= MK_RBUTTON;
        SendMessage(hwnd, WM_MOUSEMOVE, keys, ClientPoint(ev.xmotion.x, ev.xmotion.y));
        return;
    }
    // Treated as a motion, so hover shows before the pointer moves again. Crossings caused by a
    // grab are left out, as the pointer did not move.
    case EnterNotify:
        if (ev.xcrossing.mode != NotifyNormal || !IsWindowEnabled(hwnd)) return;
        SendMessage(hwnd, WM_MOUSEMOVE, 0, ClientPoint(ev.xcrossing.x, ev.xcrossing.y));
        return;
    // Sent to a disabled window as well, unlike the motions. Moving into a child window is not
    // leaving.
    case LeaveNotify:
        if (ev.xcrossing.mode != NotifyNormal || ev.xcrossing.detail == NotifyInferior) return;
        SendMessage(hwnd, WM_MOUSELEAVE, 0, 0);
        return;
    case ButtonPress: OnButtonPress(hwnd, info, ev.xbutton); return;
    case ButtonRelease: {
        // The release of any button ends the drag. It sends no WM_LBUTTONUP, which matches the
        // press that sent no WM_LBUTTONDOWN.
        if (drag_.hwnd) {
            drag_ = Drag{};
            return;
        }
        if (menu_ && hwnd != menu_) return;
        if (!IsWindowEnabled(hwnd)) return;
        const LPARAM pt = ClientPoint(ev.xbutton.x, ev.xbutton.y);
        if (ev.xbutton.button == Button1) SendMessage(hwnd, WM_LBUTTONUP, 0, pt);
        else if (ev.xbutton.button == Button3) SendMessage(hwnd, WM_RBUTTONUP, 0, pt);
        return;
    }
    case KeyPress: OnKey(hwnd, ev.xkey, true); return;
    case KeyRelease: OnKey(hwnd, ev.xkey, false); return;
    default: return;
    }
}

} // namespace

std::unique_ptr<WindowSystem> OpenX11WindowSystem(const char* display) {
    const char* name = display ? display : std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    // Lets other threads make the state calls on this connection. It comes before XOpenDisplay,
    // because a display opened earlier would have no lock of its own.
    XInitThreads();
    Display* dpy = XOpenDisplay(name);
    if (!dpy) return nullptr;
    auto system = std::make_unique<X11WindowSystem>(dpy);
    if (!system->Init()) return nullptr;
    return system;
}

} // namespace platform
