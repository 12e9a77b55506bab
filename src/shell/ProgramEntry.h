#pragma once
// The program's entry: one instance per user, the skin folder from
// res/Set.ini, the main window and its message loop.
#include "platform/Text.h"

// PERICONF_DEVICES=emulated (or emulated-keyboard) installs the emulated
// development keyboard line as the HID backend and notifier, emulated-mouse the
// mouse line together with its catalogue; otherwise the system's stay. True
// when emulated.
bool InstallDeviceBackendsFromEnvironment();

// Runs the program with the command line (the arguments after the program
// name). Returns when the message loop ends: 0, also for a second start and
// a failed COM set-up; 1 when the main window could not be built.
int wWinMain(const CDuiString& commandLine);

// main(): --help and --version print and end (0), an argument other than
// "-silent" prints the help to stderr (2); otherwise the arguments become the
// command line. SIGTERM and SIGINT close the main window as its close message does.
int ProgramMain(int argc, char** argv);
