#pragma once
// Reading the language files (res\Language\<name>.ini) and the table of
// languages whose position is the index stored in [Set] Language.
#include "shell/LanguageText.h"

#include <string>
#include <vector>

inline constexpr int LANGUAGE_COUNT = 23;
// The language names in index order; each is its file's base name.
extern const wchar_t* const kLanguageNames[LANGUAGE_COUNT];

// "res\Language\<name>.ini" for the index; lan_en for any index outside the table.
CDuiString LanguageFileForIndex(int index);
// Compares without regard to case; leaves index alone when the name is unknown.
bool FindLanguageIndex(const CDuiString& name, int& index);

// Every entry of a text section: the key is the text before the first '=', the
// text everything after it. Entries and sections of any length are kept.
LanguageTextList ReadIniSection(const CDuiString& file, const CDuiString& section);
// The [Controls] lines "name=kind,width". A line without '=' or ',' gives a rule
// with an empty name, which matches no control.
std::vector<ControlWidthRule> ReadControlWidths(const CDuiString& file);

// The first entry whose key equals key without regard to case, or null.
const LanguageText* FindLanguageText(const LanguageTextList& list, const CDuiString& key);
