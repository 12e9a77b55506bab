#pragma once
// What the program is asked to do by its arguments: run (with "-silent" for the
// hidden start the auto-start entry asks for), or only print its help or version.
#include <string>

enum class StartAction { Run, Help, Version, Unknown };

struct StartOptions {
    StartAction action = StartAction::Run;
    std::string commandLine;   // handed to the main window
    std::string unknown;       // the argument that was not understood
};

StartOptions ParseStartOptions(int argc, const char* const* argv);
std::string VersionText();   // "periconf <version>\n"
std::string HelpText();
