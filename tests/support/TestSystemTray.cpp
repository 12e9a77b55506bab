/*
 * Plays the panel's side of the system tray protocol on an X connection of its own. The
 * constructor makes the cell, takes the tray selection and announces it; WaitForDock then reads
 * dock requests from the same connection and embeds the icon, and End gives everything up. A
 * nonzero window_ means that the tray is active, and both WaitForDock and End return at once
 * without it.
 */
#include "support/TestSystemTray.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>

#include <poll.h>

namespace testsupport {

TestSystemTray::TestSystemTray(const std::string& display, int x, int y, int size) : size_(size) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return;
    const int screen = DefaultScreen(dpy_);
    const ::Window root = RootWindow(dpy_, screen);
    XSetWindowAttributes attrs{};
    // Keeps a window manager from moving or framing the cell, so it stays at x, y.
    attrs.override_redirect = True;
    attrs.background_pixel = kBackground;
    attrs.event_mask = SubstructureNotifyMask;
    window_ = XCreateWindow(dpy_, root, x, y, size, size, 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    XMapRaised(dpy_, window_);
    const Atom selection = XInternAtom(dpy_, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    XSetSelectionOwner(dpy_, selection, window_, CurrentTime);
    // Taking a selection reports no result; asking for the owner afterwards is how to learn
    // whether it worked.
    if (XGetSelectionOwner(dpy_, selection) != window_) {
        XDestroyWindow(dpy_, window_);
        window_ = 0;
        return;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = root;
    ev.xclient.message_type = XInternAtom(dpy_, "MANAGER", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = static_cast<long>(selection);
    ev.xclient.data.l[2] = static_cast<long>(window_);
    // Goes to the clients that selected StructureNotify on the root, which is how those waiting
    // for a tray learn of it.
    XSendEvent(dpy_, root, False, StructureNotifyMask, &ev);
    XSync(dpy_, False);
}

TestSystemTray::~TestSystemTray() {
    End();
    if (dpy_) XCloseDisplay(dpy_);
}

void TestSystemTray::End() {
    if (!dpy_ || !window_) return;
    // An embedded client goes back to the root window, as the server does when
    // a tray dies; the client is expected to withdraw it.
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy_, window_, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) XReparentWindow(dpy_, children[i], rootReturn, 0, 0);
        if (children) XFree(children);
    }
    // Destroying the window releases the selection as well. It would also destroy any child still
    // inside, hence the reparenting first.
    XDestroyWindow(dpy_, window_);
    XSync(dpy_, False);
    window_ = 0;
}

XWindow TestSystemTray::WaitForDock(int timeoutMs) {
    if (!window_) return 0;
    const Atom opcode = XInternAtom(dpy_, "_NET_SYSTEM_TRAY_OPCODE", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Xlib may already have queued events off the socket, so the queue is emptied before
        // polling; poll alone would not see them.
        while (XPending(dpy_) > 0) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != 0) continue;
            const ::Window icon = static_cast<::Window>(ev.xclient.data.l[2]);
            XReparentWindow(dpy_, icon, window_, 0, 0);
            XResizeWindow(dpy_, icon, size_, size_);
            XMapWindow(dpy_, icon);
            XSync(dpy_, False);
            return icon;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

} // namespace testsupport
