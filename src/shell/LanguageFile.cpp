/*
 * Maps language indexes to names and ini files, and turns ini sections into lists that keep the
 * order of their lines. The table position is the stored language index, so reordering
 * kLanguageNames would change the language of existing settings. Both readers take raw lines from
 * IniReadSection and split them themselves; lookups ignore case.
 */
#include "shell/LanguageFile.h"

#include "platform/Ini.h"

const wchar_t* const kLanguageNames[LANGUAGE_COUNT] = {
    L"lan_cn", L"lan_en", L"lan_fr", L"lan_bili", L"lan_de", L"lan_sp",   L"lan_it",   L"lan_ru",
    L"lan_tu", L"lan_po", L"lan_th", L"lan_kr",   L"lan_jp", L"lan_ar",   L"lan_pl",   L"lan_cz",
    L"lan_se", L"lan_nl", L"lan_pobr", L"lan_cntw", L"lan_nlbe", L"lan_da", L"lan_sl"};

CDuiString LanguageFileForIndex(int index) {
    // Both -1 and 23 fall outside the table and give lan_en.
    const wchar_t* name = index >= 0 && index < LANGUAGE_COUNT ? kLanguageNames[index] : L"lan_en";
    return CDuiString(L"res\\Language\\") + name + L".ini";
}

bool FindLanguageIndex(const CDuiString& name, int& index) {
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        if (name.CompareNoCase(kLanguageNames[i]) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

LanguageTextList ReadIniSection(const CDuiString& file, const CDuiString& section) {
    LanguageTextList list;
    for (const std::wstring& line : IniReadSection(file.str(), section.str())) {
        // Only the first '=' splits: "a=b=c" gives key "a" and text "b=c". A line without one
        // becomes a key with an empty text.
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) list.push_back({CDuiString(line), CDuiString()});
        else list.push_back({CDuiString(line.substr(0, eq)), CDuiString(line.substr(eq + 1))});
    }
    return list;
}

std::vector<ControlWidthRule> ReadControlWidths(const CDuiString& file) {
    std::vector<ControlWidthRule> rules;
    for (const std::wstring& line : IniReadSection(file.str(), L"Controls")) {
        const size_t eq = line.find(L'=');
        // The comma is sought after the '=', so one inside the control name does not split the
        // line.
        const size_t comma = eq == std::wstring::npos ? std::wstring::npos : line.find(L',', eq + 1);
        ControlWidthRule rule;
        if (comma == std::wstring::npos) {
            rule[CDuiString()] = {CDuiString(), 0};
        } else {
            // "btn=Button,80" becomes a rule with the key "Button" and the value {"btn", 80}.
            rule[CDuiString(line.substr(eq + 1, comma - eq - 1))] = {CDuiString(line.substr(0, eq)),
                                                                      text::ToInt(line.substr(comma + 1))};
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

const LanguageText* FindLanguageText(const LanguageTextList& list, const CDuiString& key) {
    for (const LanguageText& entry : list) {
        if (entry.key.CompareNoCase(key) == 0) return &entry;
    }
    return nullptr;
}
