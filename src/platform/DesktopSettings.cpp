/*
 * Finds a mouse settings program for the desktop and starts it. The desktop's names are looked up
 * in a fixed table, and the first listed program found on the PATH is used with the arguments from
 * its row. If no name leads to an installed program, the whole table is tried regardless of
 * desktop. An empty program path carries "nothing found" back to the caller, which logs it and
 * answers false.
 */
#include "platform/DesktopSettings.h"

#include "platform/Diagnostics.h"
#include "platform/Process.h"

#include <cctype>
#include <cstdlib>

namespace platform {

namespace {

struct Candidate {
    const char* desktop;   // as XDG_CURRENT_DESKTOP names it, lower case
    const char* program;
    std::vector<std::string> args;
};

// The order is a preference: "kde" tries systemsettings before systemsettings5, and the fallback
// search takes the first installed row from the top.
const std::vector<Candidate>& Candidates() {
    static const std::vector<Candidate> list{
        {"gnome", "gnome-control-center", {"mouse"}},
        {"unity", "gnome-control-center", {"mouse"}},
        {"kde", "systemsettings", {"kcm_mouse"}},
        {"kde", "systemsettings5", {"kcm_mouse"}},
        {"x-cinnamon", "cinnamon-settings", {"mouse"}},
        {"xfce", "xfce4-mouse-settings", {}},
        {"mate", "mate-mouse-properties", {}},
        {"lxqt", "lxqt-config-input", {}},
        {"lxde", "lxinput", {}},
    };
    return list;
}

// "GNOME:ubuntu" gives "gnome" and "ubuntu". The added ':' ends the last name, and empty names are
// dropped.
std::vector<std::string> DesktopNames(const std::string& list) {
    std::vector<std::string> out;
    std::string part;
    for (char c : list + ":") {
        if (c != ':') {
            part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        if (!part.empty()) out.push_back(part);
        part.clear();
    }
    return out;
}

} // namespace

SettingsProgram FindMouseSettings(const std::string& desktopList) {
    // The outer loop follows the caller's list, so an earlier name wins over an earlier table row.
    for (const std::string& desktop : DesktopNames(desktopList)) {
        for (const Candidate& c : Candidates()) {
            if (desktop != c.desktop) continue;
            const std::string path = FindProgramOnPath(c.program);
            if (!path.empty()) return {path, c.args};
        }
    }
    // An unnamed or unknown desktop still has the settings of one installed.
    for (const Candidate& c : Candidates()) {
        const std::string path = FindProgramOnPath(c.program);
        if (!path.empty()) return {path, c.args};
    }
    return {};
}

bool OpenMouseSettings() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const SettingsProgram settings = FindMouseSettings(desktop ? desktop : "");
    if (settings.program.empty()) {
        OutputDebugString(L"mouse settings: none of the desktops' mouse settings is installed\n");
        return false;
    }
    const ProcessResult started = StartProgram(settings.program, settings.args);
    if (!started.started) OutputDebugStringA("mouse settings: " + settings.program + " did not start: " + started.error + "\n");
    return started.started;
}

} // namespace platform
