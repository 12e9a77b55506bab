#pragma once
// Window handles, messages and timers: the message-passing model the program was
// written for, on our own loop. Every window belongs to the thread that created it
// (its UI thread); all its messages are handled there.
//
// - SendMessage on the owner thread calls the handler directly (re-entrant).
// - SendMessage from another thread blocks until the owner thread handles it; the
//   owner handles incoming sent messages whenever it waits: in its message loop, in
//   a modal loop, in PumpMessages, or while it waits in a cross-thread send itself.
//   It does not handle them while it sleeps or blocks in a device read.
// - PostMessage queues in FIFO order per owner thread.
// - Timers may be set and killed from any thread; WM_TIMER(id) is delivered on the
//   owner thread when the queue is empty and the timer is due (clock in force).
//   Setting an id again replaces it; killing a missing one is harmless.
#include "platform/Types.h"

#include <functional>
#include <string>

class IMessageHandler {
public:
    virtual ~IMessageHandler() = default;
    virtual LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Creates a top-level (or owned) window on the calling thread. The handler gets
// WM_CREATE before this returns. Returns nullptr only when handler is null.
HWND CreatePlatformWindow(IMessageHandler* handler, const std::wstring& className,
                          const std::wstring& title, HWND owner = nullptr);
// Sends WM_DESTROY then WM_NCDESTROY (the handler may delete itself there); after
// that the handle is invalid and messages to it are dropped. Safe on a dead handle.
// Windows owned by hwnd are destroyed first, as with a real window system.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// Detaches the handler so no further message reaches it (used by owners that are
// destroyed without their window).
void DetachWindowHandler(HWND hwnd);

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Posts a message whose wParam points to a NUL-terminated copy of text, owned by
// the queue and valid while the handler runs (freed after dispatch, or when the
// message is dropped).
bool PostTextMessage(HWND hwnd, UINT msg, const std::string& text, LPARAM lParam = 0);

bool SetTimer(HWND hwnd, UINT_PTR id, std::uint32_t elapseMs);
bool KillTimer(HWND hwnd, UINT_PTR id);
bool HasTimer(HWND hwnd, UINT_PTR id);   // tests

// Runs the calling thread's loop until WM_QUIT; returns its exit code.
int RunMessageLoop();
// Posts WM_QUIT to the calling thread's loop. A quit that arrives inside a modal
// loop ends the modal loop and is posted again for the outer loop.
void PostQuitMessage(int exitCode);
// Runs a nested loop that keeps dispatching every message of the thread until
// hwnd is destroyed (or a quit arrives). Returns true when the window went away.
bool RunModalLoop(HWND hwnd);
// Handles everything pending for the calling thread without blocking: sent
// messages, posted messages, due timers, events its outside source has read. Returns the number handled. Tests use it
// to drive the loop; a WM_QUIT seen here is kept for a later loop.
int PumpMessages();
// True once PostQuitMessage was called on this thread and not yet consumed.
bool QuitPosted(int* exitCode = nullptr);
void ResetQuit();   // tests

// Window attributes kept by the layer.
HWND FindWindowByTitle(const std::wstring& title);      // windows of this process
HWND FindWindowByClass(const std::wstring& className);
std::wstring GetWindowTitle(HWND hwnd);
void SetWindowTitle(HWND hwnd, const std::wstring& title);
std::wstring GetWindowClass(HWND hwnd);
HWND GetOwnerWindow(HWND hwnd);

bool ShowWindow(HWND hwnd, int showCmd);   // SW_HIDE, SW_SHOW, SW_RESTORE (also shows), SW_MINIMIZE
bool IsWindowVisible(HWND hwnd);
bool IsIconic(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
bool GetWindowRect(HWND hwnd, RECT* rect);
bool MoveWindow(HWND hwnd, long x, long y, long width, long height);
// Z-order: the window is raised to the top of this process's windows; topmost
// windows stay above the others.
bool BringWindowToTop(HWND hwnd);
bool SetWindowTopmost(HWND hwnd, bool topmost);
bool IsWindowTopmost(HWND hwnd);
HWND GetTopWindow();                       // topmost visible window of the process
bool SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// The virtual screen's work area (1920 x 1080 unless a test sets it).
RECT GetWorkArea();
void SetWorkArea(const RECT& rect);
// Opacity of the whole window, 0..1 (1 unless set); shown where a compositor runs.
bool SetWindowOpacity(HWND hwnd, double opacity);
double GetWindowOpacity(HWND hwnd);

// An outside event source of the calling thread's loop (the window system's
// connection, a D-Bus connection): the loop also waits for fd to become
// readable, and calls dispatch before it waits and after; dispatch answers how
// many events it handled. One source per fd, several per thread; a null
// dispatch removes fd's source, fd -1 every source of the thread.
void SetLoopEventSource(int fd, std::function<int()> dispatch);
// The same for a source that may wait to write or have a deadline of its own:
// before each wait, `wait` gives the poll events and the longest wait.
struct LoopWait {
    short events = 0x001;   // POLLIN
    int timeoutMs = -1;     // no deadline
};
void SetLoopEventSource(int fd, std::function<int()> dispatch, std::function<LoopWait()> wait);
// The window system reports what the desktop did to a window (the window manager
// moved it, the user minimised it); the state changes without being echoed back.
void NoteWindowRectFromSystem(HWND hwnd, const RECT& rect);
void NoteWindowStateFromSystem(HWND hwnd, bool visible, bool minimized);
void NoteForegroundFromSystem(HWND hwnd);

// Runs fn on hwnd's owner thread and waits for it (a sent message in disguise).
void RunOnWindowThread(HWND hwnd, const std::function<void()>& fn);
bool IsWindowThread(HWND hwnd);
