/*
 * Appends short lines about UI events to a file chosen by an environment variable. The two
 * formatting functions check TraceEnabled first, so with tracing off no text is converted or
 * joined; TraceLine then does the locking and writing on the one shared Trace.
 */
#include "ui/UiTrace.h"

#include "ui/ControlUI.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace ui {

namespace {

struct Trace {
    std::mutex mutex;
    int fd = -1;
};

Trace& T() {
    // Opened once; kept for the life of the process.
    static Trace* t = [] {
        // Not deleted, so the mutex and descriptor stay usable while static objects are destroyed
        // at exit. An unset or empty variable or a failed open leaves fd at -1, which means off.
        auto* trace = new Trace;
        const char* path = std::getenv("PERICONF_UI_TRACE");
        if (path && *path) trace->fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        return trace;
    }();
    return *t;
}

std::string NameOf(CControlUI* control) {
    if (!control) return "-";
    std::string name = text::WideToUtf8(control->GetName().str());
    return name.empty() ? std::string("-") : name;
}

} // namespace

bool TraceEnabled() { return T().fd >= 0; }

void TraceLine(const std::string& line) {
    Trace& t = T();
    if (t.fd < 0) return;
    const std::string out = line + "\n";
    std::lock_guard<std::mutex> lock(t.mutex);
    // One write per line, so a reader never sees half a line.
    [[maybe_unused]] ssize_t n = ::write(t.fd, out.data(), out.size());
}

void TraceNotify(const TNotifyUI& msg) {
    if (!TraceEnabled()) return;
    TraceLine("notify " + text::WideToUtf8(msg.sType.str()) + " " + NameOf(msg.pSender));
}

void TraceControl(const char* what, CControlUI* control) {
    if (!TraceEnabled()) return;
    TraceLine(std::string(what) + " " + NameOf(control));
}

} // namespace ui
