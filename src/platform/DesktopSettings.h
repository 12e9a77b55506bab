#pragma once
// The desktop's own mouse settings, for the mouse page's system-settings button.
#include <string>
#include <vector>

namespace platform {

struct SettingsProgram {
    std::string program;              // full path
    std::vector<std::string> args;
};

// The mouse settings of the desktop named in desktopList (XDG_CURRENT_DESKTOP's
// form, "GNOME:ubuntu") when installed, else any installed one; an empty
// program when none is.
SettingsProgram FindMouseSettings(const std::string& desktopList);

// Starts the mouse settings for this desktop; false when there are none or
// they did not start.
bool OpenMouseSettings();

} // namespace platform
