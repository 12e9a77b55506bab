/*
 * Docks a small X11 window in the system tray, paints the program's icon into it and turns clicks
 * on it into mouse messages for the callbacks. Open makes a private connection, looks for the tray
 * and hooks the socket into the calling thread's loop; from then on Dispatch reads X events and
 * Handle keeps manager_, icon_ and the window size in step with them. Show and Hide record in
 * wanted_ whether an icon is desired, so Dock can run at once or when a tray appears. The loop
 * hook belongs to one thread, so open and destroy the object there.
 */
#include "platform/TrayXEmbed.h"

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>

namespace platform {

namespace {

constexpr long kRequestDock = 0;   // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedMapped = 1;  // XEMBED_MAPPED

// The tray's windows belong to another client and may go at any moment, so an
// error on our own connection is expected and ignored; the others keep the
// handler they had.
std::mutex g_quietMutex;
// Connections whose errors are swallowed. Guarded by g_quietMutex, because Xlib may call the
// handler on whichever thread is using a connection.
std::set<Display*> g_quiet;
XErrorHandler g_previous = nullptr;

// Xlib has one error handler for the whole process, so this one tells connections apart by their
// Display. The lock ends before the previous handler is called, so that handler may take its time
// or end the process without holding it.
int QuietErrors(Display* dpy, XErrorEvent* error) {
    {
        std::lock_guard<std::mutex> l(g_quietMutex);
        if (g_quiet.count(dpy)) return 0;
    }
    return g_previous ? g_previous(dpy, error) : 0;
}

// Installs the shared handler on the first call only. A second XSetErrorHandler would return
// QuietErrors itself as the previous handler, and forwarding would then recurse without end.
void Quiet(Display* dpy, bool on) {
    static std::once_flag installed;
    std::call_once(installed, [] { g_previous = XSetErrorHandler(&QuietErrors); });
    std::lock_guard<std::mutex> l(g_quietMutex);
    if (on) g_quiet.insert(dpy);
    else g_quiet.erase(dpy);
}

// Passing False lets the server create a name it does not know yet, so the lookup also works
// before a tray has used the atom.
Atom A(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

// The icon scaled to size x size: each target pixel averages the source pixels
// it covers, weighted by their alpha. Premultiplied ARGB out.
std::vector<std::uint32_t> ScaledPremultiplied(const TrayImage& image, int size) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    // An image whose pixel count does not match its dimensions yields a fully transparent square,
    // which keeps the indexing below inside argb.
    if (image.width <= 0 || image.height <= 0 || size <= 0 ||
        image.argb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return out;
    for (int ty = 0; ty < size; ++ty) {
        const int y0 = ty * image.height / size;
        // At least one source row is taken, which matters when enlarging. From 16 rows to 22,
        // target row 1 gets y0 = 16/22 = 0 and y1 = 1, so row 0 is used again. From 48 rows to 22
        // it covers rows 2 and 3. Columns work the same way.
        const int y1 = std::max(y0 + 1, (ty + 1) * image.height / size);
        for (int tx = 0; tx < size; ++tx) {
            const int x0 = tx * image.width / size;
            const int x1 = std::max(x0 + 1, (tx + 1) * image.width / size);
            double a = 0, r = 0, g = 0, b = 0;
            int n = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = image.argb[static_cast<std::size_t>(y) * image.width + x];
                    const double pa = (p >> 24) / 255.0;
                    a += pa;
                    r += pa * ((p >> 16) & 0xFF);
                    g += pa * ((p >> 8) & 0xFF);
                    b += pa * (p & 0xFF);
                    ++n;
                }
            }
            // Dividing by the pixel count and not by the summed alpha is what leaves the colours
            // premultiplied. One opaque white and one transparent pixel give alpha 255/2 and red
            // 255/2, both rounded to 128, so the result is 0x80808080.
            auto c = [n](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v / n), 0L, 255L)); };
            out[static_cast<std::size_t>(ty) * size + tx] = c(a * 255) << 24 | c(r) << 16 | c(g) << 8 | c(b);
        }
    }
    return out;
}

} // namespace

XEmbedTrayIcon::XEmbedTrayIcon(Display* dpy, Callbacks callbacks) : dpy_(dpy), callbacks_(std::move(callbacks)) {}

std::unique_ptr<XEmbedTrayIcon> XEmbedTrayIcon::Open(const std::string& display, Callbacks callbacks) {
    // Xlib wants this before its other calls, so it comes ahead of XOpenDisplay.
    XInitThreads();
    Display* dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!dpy) return nullptr;
    const int fd = ConnectionNumber(dpy);
    // Keeps the X socket from being inherited by programs this process starts; the other
    // descriptor flags are preserved.
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    // Comes before the first request that names a foreign window, since such a request can already
    // fail.
    Quiet(dpy, true);
    std::unique_ptr<XEmbedTrayIcon> tray(new XEmbedTrayIcon(dpy, std::move(callbacks)));
    tray->screen_ = DefaultScreen(dpy);
    tray->root_ = RootWindow(dpy, tray->screen_);
    // The selection name carries the screen number: screen 0 gives _NET_SYSTEM_TRAY_S0.
    tray->selection_ = A(dpy, ("_NET_SYSTEM_TRAY_S" + std::to_string(tray->screen_)).c_str());
    // A tray that starts later says so on the root window.
    XSelectInput(dpy, tray->root_, StructureNotifyMask);
    tray->FindManager();
    XEmbedTrayIcon* self = tray.get();
    // The lambda holds a bare pointer to the object, so the destructor has to remove this source.
    // It is registered only after FindManager, when the state Dispatch relies on is filled in.
    SetLoopEventSource(fd, [self] { return self->Dispatch(); });
    return tray;
}

// Must run on the thread that called Open, because the event source is looked up in the calling
// thread's own list. The source goes first, so the loop stops polling the descriptor before
// XCloseDisplay closes it. Quieting ends last, since closing flushes the remaining requests and
// can still report their errors.
XEmbedTrayIcon::~XEmbedTrayIcon() {
    SetLoopEventSource(ConnectionNumber(dpy_), nullptr);
    if (icon_) XDestroyWindow(dpy_, icon_);
    XCloseDisplay(dpy_);
    Quiet(dpy_, false);
}

// Refreshes manager_ and visual_ from the current selection owner and leaves manager_ at 0 when
// there is none. It does not touch icon_, so callers drop an outdated icon themselves before they
// dock again.
void XEmbedTrayIcon::FindManager() {
    manager_ = XGetSelectionOwner(dpy_, selection_);
    visual_ = 0;
    if (!manager_) return;
    // Asks for the tray window's DestroyNotify, which is how Handle learns that the tray has
    // ended.
    XSelectInput(dpy_, manager_, StructureNotifyMask);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, manager_, A(dpy_, "_NET_SYSTEM_TRAY_VISUAL"), 0, 1, False, XA_VISUALID, &type,
                           &format, &count, &after, &data) == Success &&
        data && type == XA_VISUALID && format == 32 && count == 1) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast
        // to unsigned long.
        visual_ = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    // A tray that went while we looked leaves no window behind.
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy_, manager_, &attrs)) manager_ = 0;
}

// Creates the icon window and asks the tray to embed it. Does nothing without a tray or when a
// window already exists, so it can be called after each tray change.
void XEmbedTrayIcon::Dock() {
    if (!manager_ || icon_) return;
    XSetWindowAttributes attrs{};
    unsigned long mask = CWEventMask | CWBorderPixel;
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    // A window whose depth differs from its parent's needs an explicit border pixel; the inherited
    // border would make XCreateWindow fail with BadMatch.
    attrs.border_pixel = 0;
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    argbIcon_ = false;
    if (visual_) {
        XVisualInfo want{};
        want.visualid = visual_;
        int n = 0;
        if (XVisualInfo* info = XGetVisualInfo(dpy_, VisualIDMask, &want, &n)) {
            // Only a 32-bit visual has room for alpha. With another visual the window copies its
            // parent's and Paint blends by itself.
            if (n > 0 && info[0].depth == 32) {
                visual = info[0].visual;
                depth = 32;
                // The colormap has to belong to the same visual as the window, so the root
                // window's one cannot be inherited here.
                attrs.colormap = XCreateColormap(dpy_, root_, visual, AllocNone);
                attrs.background_pixel = 0;
                mask |= CWColormap | CWBackPixel;
                argbIcon_ = true;
                iconVisual_ = visual;
            }
            XFree(info);
        }
    }
    if (!argbIcon_) {
        // The tray's own background shows through where the icon is transparent.
        attrs.background_pixmap = ParentRelative;
        mask |= CWBackPixmap;
    }
    // A starting size only; ConfigureNotify replaces it with the size the tray assigns.
    width_ = height_ = 22;
    icon_ = XCreateWindow(dpy_, root_, 0, 0, width_, height_, 0, depth, InputOutput, visual, mask, &attrs);
    // Version 0 and the mapped flag. The window is not mapped here: the flag asks the embedder to
    // do it. The array is of long because Xlib expects that for format 32 data. It is set before
    // the dock request so the tray can read it on embedding.
    const long info[2] = {0, kXEmbedMapped};
    const Atom xembedInfo = A(dpy_, "_XEMBED_INFO");
    XChangeProperty(dpy_, icon_, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XClassHint hint{const_cast<char*>("periconf"), const_cast<char*>("periconf")};
    XSetClassHint(dpy_, icon_, &hint);
    const std::string tip = text::WideToUtf8(tip_);
    XChangeProperty(dpy_, icon_, A(dpy_, "_NET_WM_NAME"), A(dpy_, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(tip.data()), static_cast<int>(tip.size()));

    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = manager_;
    ev.xclient.message_type = A(dpy_, "_NET_SYSTEM_TRAY_OPCODE");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = kRequestDock;
    ev.xclient.data.l[2] = static_cast<long>(icon_);
    XSendEvent(dpy_, manager_, False, NoEventMask, &ev);
    XFlush(dpy_);
    // Means that the request was sent; the tray's answer is not awaited.
    docked_ = true;
}

// Stores tip and image even when no tray is present, since a later Dock takes the tip from tip_
// and Paint the picture from image_. An existing window is updated in place and keeps its position
// in the tray.
void XEmbedTrayIcon::Show(const std::wstring& tip, const TrayImage& image) {
    wanted_ = true;
    tip_ = tip;
    image_ = image;
    if (icon_) {
        const std::string t = text::WideToUtf8(tip_);
        XChangeProperty(dpy_, icon_, A(dpy_, "_NET_WM_NAME"), A(dpy_, "UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
        Paint();
        XFlush(dpy_);
        return;
    }
    Dock();
}

void XEmbedTrayIcon::Hide() {
    // Keeps Handle from docking again when a tray starts later.
    wanted_ = false;
    if (icon_) {
        // The tray sees its client go and drops the place.
        XDestroyWindow(dpy_, icon_);
        XFlush(dpy_);
    }
    icon_ = 0;
    docked_ = false;
    pressed_ = 0;
}

// Draws the icon centred as the largest square that fits. It builds the full window picture in
// memory, blends the icon over it and sends it in one piece. A 30x22 window gives size 22, ox 4
// and oy 0.
void XEmbedTrayIcon::Paint() {
    if (!icon_ || width_ <= 0 || height_ <= 0) return;
    const int size = std::min(width_, height_);
    const std::vector<std::uint32_t> icon = ScaledPremultiplied(image_, size);
    const int ox = (width_ - size) / 2, oy = (height_ - size) / 2;
    XImage* img = nullptr;
    if (argbIcon_) {
        img = XCreateImage(dpy_, static_cast<Visual*>(iconVisual_), 32, ZPixmap, 0, nullptr, width_, height_, 32, 0);
        if (!img) return;
        // The buffer comes from the C allocator because XDestroyImage frees it together with the
        // image. Zeroed memory means a transparent background.
        img->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(img->bytes_per_line) * height_, 1));
    } else {
        // Blend over what the tray shows behind the icon.
        XClearWindow(dpy_, icon_);
        img = XGetImage(dpy_, icon_, 0, 0, width_, height_, AllPlanes, ZPixmap);
        if (!img) return;
        // The blending below treats a pixel as a 32-bit word with red, green and blue in fixed
        // places; other layouts are left undrawn.
        if (img->bits_per_pixel != 32 || img->red_mask != 0xFF0000 || img->green_mask != 0xFF00 ||
            img->blue_mask != 0xFF) {
            XDestroyImage(img);
            return;
        }
    }
    if (!img->data) {
        XDestroyImage(img);
        return;
    }
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(img->data + static_cast<std::ptrdiff_t>(y + oy) * img->bytes_per_line);
        for (int x = 0; x < size; ++x) {
            const std::uint32_t s = icon[static_cast<std::size_t>(y) * size + x];
            const std::uint32_t a = s >> 24;
            std::uint32_t& d = row[x + ox];
            // Source over destination with a premultiplied source. With a = 128, sc = 128 and dc =
            // 255 the result is 128 + 255 * 127 / 255 = 255. The cap keeps a rounded-up source
            // from spilling into the neighbouring channel.
            auto mix = [a](std::uint32_t sc, std::uint32_t dc) { return std::min<std::uint32_t>(255, sc + dc * (255 - a) / 255); };
            // Without an alpha visual the top byte of the pixel read back is no alpha, so the
            // background counts as opaque.
            const std::uint32_t da = argbIcon_ ? d >> 24 : 255;
            d = mix(a, da) << 24 | mix((s >> 16) & 0xFF, (d >> 16) & 0xFF) << 16 | mix((s >> 8) & 0xFF, (d >> 8) & 0xFF) << 8 |
                mix(s & 0xFF, d & 0xFF);
        }
    }
    GC gc = XCreateGC(dpy_, icon_, 0, nullptr);
    XPutImage(dpy_, icon_, gc, img, 0, 0, 0, 0, width_, height_);
    XFreeGC(dpy_, gc);
    XDestroyImage(img);
}

void XEmbedTrayIcon::Handle(XEvent& ev) {
    switch (ev.type) {
    case ClientMessage:
        if (ev.xclient.window == root_ && ev.xclient.message_type == A(dpy_, "MANAGER") &&
            static_cast<unsigned long>(ev.xclient.data.l[1]) == selection_) {
            // data.l[2] names the new owner's window. If it is the tray already in use, the icon
            // stays and Dock returns early; otherwise the icon belongs to a former tray and is
            // replaced.
            if (icon_ && static_cast<unsigned long>(ev.xclient.data.l[2]) != manager_) {
                XDestroyWindow(dpy_, icon_);
                icon_ = 0;
                docked_ = false;
            }
            FindManager();
            if (wanted_) Dock();
            if (callbacks_.hostChanged) callbacks_.hostChanged();
        }
        break;
    case DestroyNotify:
        if (manager_ && ev.xdestroywindow.window == manager_) {
            // Our window would come back on the root window as a stray.
            if (icon_) XDestroyWindow(dpy_, icon_);
            icon_ = 0;
            docked_ = false;
            pressed_ = 0;
            // Another tray may own the selection already, in which case the icon moves to it at
            // once.
            FindManager();
            if (wanted_) Dock();
            if (callbacks_.hostChanged) callbacks_.hostChanged();
        }
        break;
    case ConfigureNotify:
        if (ev.xconfigure.window == icon_) {
            width_ = ev.xconfigure.width;
            height_ = ev.xconfigure.height;
        }
        break;
    case Expose:
        // Exposures come in series; count is 0 on the last one, so a series causes a single
        // repaint.
        if (ev.xexpose.window == icon_ && ev.xexpose.count == 0) Paint();
        break;
    case ButtonPress:
        if (ev.xbutton.window == icon_) pressed_ = ev.xbutton.button;
        break;
    case ButtonRelease:
        // A click needs press and release of the same button on the icon; pressing left and
        // releasing right does nothing.
        if (ev.xbutton.window == icon_ && ev.xbutton.button == pressed_) {
            pressed_ = 0;
            // A single left click is reported as a double click and a right click as its release.
            // Other buttons give 0 and are dropped.
            const UINT message = ev.xbutton.button == Button1 ? WM_LBUTTONDBLCLK
                                 : ev.xbutton.button == Button3 ? WM_RBUTTONUP
                                                                : 0;
            if (message && callbacks_.event) {
                // After the events read so far: the handler may run a nested loop.
                pendingMessage_.push_back(message);
                pendingPoint_.push_back(TrayPointFromDevice(ev.xbutton.x_root, ev.xbutton.y_root));
            }
        }
        break;
    default:
        break;
    }
}

// Called by the loop both when the socket is readable and before it waits, because Xlib may have
// read events into its own queue where poll() cannot see them. The count returned tells the loop
// whether anything happened.
int XEmbedTrayIcon::Dispatch() {
    int handled = 0;
    while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        Handle(ev);
        ++handled;
    }
    std::vector<UINT> messages;
    std::vector<POINT> points;
    // Swapping empties the members first, so a nested Dispatch started by a handler does not
    // deliver the same clicks again. The two vectors grow together, so index i is one click in
    // both.
    messages.swap(pendingMessage_);
    points.swap(pendingPoint_);
    for (std::size_t i = 0; i < messages.size(); ++i) callbacks_.event(messages[i], points[i]);
    return handled;
}

} // namespace platform
