#pragma once
// An X system tray of the test's own: it owns _NET_SYSTEM_TRAY_S<screen>,
// announces itself with the MANAGER message, and embeds the window of the first
// client that asks to dock, as a panel's notification area does.
#include "support/XTestDriver.h"

#include <string>

namespace testsupport {

class TestSystemTray {
public:
    // A cell of `size` pixels at the root position given.
    TestSystemTray(const std::string& display, int x, int y, int size = 24);
    ~TestSystemTray();   // gives the selection up with its window
    TestSystemTray(const TestSystemTray&) = delete;
    TestSystemTray& operator=(const TestSystemTray&) = delete;
    bool Ok() const { return window_ != 0; }
    XWindow Window() const { return window_; }
    // The background the cell shows where an icon draws nothing (0x00RRGGBB).
    static constexpr unsigned kBackground = 0x203040;

    // Waits for a SYSTEM_TRAY_REQUEST_DOCK, reparents the window it names into
    // the cell and maps it; the docked window, 0 when none asked in time.
    XWindow WaitForDock(int timeoutMs);
    // Ends the tray as a crashing panel would: its window and selection go.
    void End();

private:
    _XDisplay* dpy_ = nullptr;
    XWindow window_ = 0;
    int size_ = 24;
};

} // namespace testsupport
