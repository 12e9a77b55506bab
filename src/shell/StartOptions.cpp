/*
 * Turns the arguments into one action for the caller and supplies the help and version texts. The
 * parser walks the arguments from left to right, and the first one that settles the action ends
 * the walk, so what follows it is not looked at. A run is what remains when none of them does.
 */
#include "shell/StartOptions.h"

#include <cstring>

#ifndef PERICONF_VERSION
#error "PERICONF_VERSION comes from the build"
#endif

StartOptions ParseStartOptions(int argc, const char* const* argv) {
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A help request after "-silent" still wins, but "foo --help" has already ended as Unknown
        // at foo.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.action = StartAction::Help;
            return options;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options.action = StartAction::Version;
            return options;
        }
        // The main window compares the whole command line with "-silent", so
        // that is the one argument a run takes.
        if (std::strcmp(arg, "-silent") != 0 || !options.commandLine.empty()) {
            // A second "-silent" ends here too: commandLine is already filled, and it holds one
            // argument at most.
            options.action = StartAction::Unknown;
            options.unknown = arg;
            return options;
        }
        options.commandLine = arg;
    }
    return options;
}

// PERICONF_VERSION has to expand to something a std::string can append, such as a quoted literal.
std::string VersionText() { return std::string("periconf ") + PERICONF_VERSION + "\n"; }

// The adjacent literals join into one string, so each line needs its own newline, and a new option
// has to be added here by hand as well as in the parser.
std::string HelpText() {
    return "Usage: periconf [-silent]\n"
           "       periconf --help | --version\n"
           "\n"
           "Configures the keyboards and mice of the supported family: keys on two\n"
           "layers, macros, lighting, DPI stages and profiles, written to the device.\n"
           "\n"
           "Options:\n"
           "  -silent      start hidden when the preferences ask for a hidden start\n"
           "               (the auto-start entry passes it)\n"
           "  -h, --help   print this help and end\n"
           "  --version    print the program's version and end\n"
           "\n"
           "Environment:\n"
           "  PERICONF_DEVICES=emulated | emulated-keyboard | emulated-mouse\n"
           "               an emulated keyboard (or mouse) instead of the connected devices\n"
           "  PERICONF_EMULATOR_STATE=FILE\n"
           "               the JSON file in which the emulated devices keep their memory\n"
           "  PERICONF_DEBUG=1\n"
           "               diagnostic texts on standard error\n"
           "  PERICONF_UI_TRACE=FILE\n"
           "               a line per window event into FILE (for tests)\n"
           "  DISPLAY      the X display; without one the program runs without windows\n"
           "  XDG_DATA_HOME\n"
           "               an installed program keeps its files in $XDG_DATA_HOME/periconf\n"
           "               (~/.local/share/periconf when unset or not absolute)\n"
           "  XDG_CONFIG_HOME\n"
           "               the auto-start entry goes into $XDG_CONFIG_HOME/autostart\n"
           "  XDG_RUNTIME_DIR\n"
           "               holds the lock that keeps one instance per user\n";
}
