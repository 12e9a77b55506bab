#pragma once
// An installed program (executable in <prefix>/bin, shipped resources in
// <prefix>/share/periconf) cannot write beside its executable, so each user gets
// a writable program folder of their own, $XDG_DATA_HOME/periconf, made from the
// shipped resources. A program folder beside the executable (a build tree, an
// unpacked copy) is used as it is.
#include "platform/Files.h"

#include <string>

// The shipped resources that belong to the executable's folder: empty when the
// folder is a program folder itself (it holds res/Set.ini) or nothing is
// installed next to it.
platform::fs::path FindShippedResources(const platform::fs::path& executableFolder);

// Brings user up to date with shipped, one file at a time, each written beside
// its place and renamed in, so no half file is ever seen:
// - a shipped file the folder lacks is copied, unless it was copied before and
//   removed since (by the user or the program);
// - a copy nobody changed is replaced when the shipped file changed (an upgrade);
// - any other file is the user's own and is never touched.
// What was copied is remembered in the folder's ".periconf-shipped". Returns ""
// or the one line that says why the folder cannot be used.
std::string UpdateUserProgramFolder(const platform::fs::path& shipped, const platform::fs::path& user);

struct ProgramFolderChoice {
    platform::fs::path folder;
    std::string problem;   // not empty: the program cannot start
};

// The program folder for an executable in executableFolder: that folder, or for
// an installed program the user's own, made or updated first.
ProgramFolderChoice ChooseProgramFolder(const platform::fs::path& executableFolder);
