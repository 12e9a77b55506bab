#pragma once
// Why the program cannot start from the files of its program folder, as one
// line that names the file and what is wrong with it; empty when nothing is.
#include "platform/Files.h"

#include <string>

// res/Set.ini: readable, 8-bit or UTF-16LE text, with an [Init] ResPath.
std::string CheckSettingsFile(const platform::fs::path& setIni);
// The main window's skin file, once its window could not be built from it.
std::string DescribeSkinFailure(const platform::fs::path& skinFile);
