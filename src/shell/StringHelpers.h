#pragma once
// Text helpers shared by every part of the program: UTF-8 <-> ANSI code page,
// trimming of spaces and splitting at a separator.
#include "platform/Text.h"

#include <string>
#include <vector>

// Characters the ANSI code page lacks become '?'.
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

// Only the space character (code 32) is stripped; tabs and other blanks stay.
CDuiString TrimLeft(const CDuiString& s);
CDuiString TrimRight(const CDuiString& s);
CDuiString Trim(const CDuiString& s);

// Every piece between separators, empty ones included: "a,,b" gives "a", "",
// "b"; "" gives one empty piece. An empty separator gives the text whole.
std::vector<CDuiString> SplitString(const CDuiString& text, const CDuiString& separator);
