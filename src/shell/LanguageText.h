#pragma once
// One entry of a language file's text section.
#include "platform/Text.h"

#include <map>
#include <utility>
#include <vector>

struct LanguageText {
    CDuiString key;
    CDuiString text;
};

using LanguageTextList = std::vector<LanguageText>;

// One [Controls] width rule: kind -> (control name, width).
using ControlWidthRule = std::map<CDuiString, std::pair<CDuiString, int>>;
