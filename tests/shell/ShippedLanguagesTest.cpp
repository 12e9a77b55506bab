// The shipped language files against each other and against the skins.
#include "shell/LanguageFile.h"

#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "support/TestHarness.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// Applied both to the names stored by ReadTexts and to the keys looked up later, so that case
// never decides whether a text is found.
std::wstring Lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
}

std::wstring LanguageFile(const wchar_t* name) {
    return platform::FromFsPath(testsupport::AppTemplateDir() / "res" / "Language") + L"/" + name + L".ini";
}

// Section (lower case) -> key (lower case) -> text, the first entry of a key winning.
using Texts = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

// Cuts each line at its first '=', so a text may contain further ones: "Tip=a=b" is kept under
// "tip" as "a=b". Lines without '=' are dropped, and nothing is trimmed.
Texts ReadTexts(const std::wstring& file) {
    Texts texts;
    for (const std::wstring& section : IniReadSectionNames(file)) {
        if (Lower(section) == L"controls") continue;   // width rules, not texts
        // Creates the section even if none of its lines holds a key; sections whose names differ
        // only in case share one map.
        auto& keys = texts[Lower(section)];
        for (const std::wstring& line : IniReadSection(file, section)) {
            const std::size_t eq = line.find(L'=');
            if (eq == std::wstring::npos) continue;
            keys.emplace(Lower(line.substr(0, eq)), line.substr(eq + 1));
        }
    }
    return texts;
}

} // namespace

TEST(ShippedLanguages, EveryLanguageHasEveryTextOfTheEnglishFile) {
    const Texts english = ReadTexts(LanguageFile(L"lan_en"));
    // Without this a file that could not be read would give an empty map, and the loops below
    // would pass without comparing anything.
    ASSERT_GT(english.size(), 5u);
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        const Texts texts = ReadTexts(LanguageFile(kLanguageNames[i]));
        std::wstring missing;
        for (const auto& [section, keys] : english) {
            const auto found = texts.find(section);
            for (const auto& [key, text] : keys) {
                // An empty translation counts as missing. The comparison with end() comes first,
                // so a language that lacks the whole section reports each of its keys instead of
                // dereferencing end().
                const bool present = found != texts.end() && found->second.count(key) && !found->second.at(key).empty();
                // Texts that are empty in English are not demanded of the others. Gaps are
                // collected, so one failure names everything a language lacks.
                if (!present && !text.empty()) missing += L" [" + section + L"]" + key;
            }
        }
        EXPECT_TRUE(missing.empty()) << text::WideToUtf8(kLanguageNames[i]) << " lacks" << text::WideToUtf8(missing);
    }
}

// A control the skins mark for a language text must find one in the English
// file, in a section its window asks: the step editor asks [MacroPopUI], every
// other window the main window's four control lists.
TEST(ShippedLanguages, EveryMarkedControlOfBothSkinsHasAnEnglishText) {
    const Texts english = ReadTexts(LanguageFile(L"lan_en"));
    // Only the key is lowered here; callers must pass the section in lower case, as ReadTexts
    // stores it.
    const auto has = [&](const wchar_t* section, const std::wstring& key) {
        const auto s = english.find(section);
        return s != english.end() && s->second.count(Lower(key)) > 0;
    };
    int marked = 0;
    for (const char* skin : {"res_black", "res_white"}) {
        for (const auto& entry : fs::directory_iterator(testsupport::AppTemplateDir() / skin)) {
            if (entry.path().extension() != ".xml") continue;
            pugi::xml_document doc;
            // A skin file that does not parse ends the test; otherwise it would look like one
            // without marked controls.
            ASSERT_TRUE(doc.load_file(entry.path().c_str())) << entry.path();
            const bool stepEditor = entry.path().filename() == "popmacroset.xml";
            for (const pugi::xpath_node& node : doc.select_nodes("//*[@resourcetext='true']")) {
                const std::wstring name = text::Utf8ToWide(node.node().attribute("name").value());
                ++marked;
                const bool found = stepEditor ? has(L"macropopui", name)
                                              : has(L"othersui", name) || has(L"macroui", name) ||
                                                    has(L"mouseui", name) || has(L"keyboardui", name);
                EXPECT_TRUE(found) << skin << "/" << entry.path().filename().string() << ": "
                                   << text::WideToUtf8(name);
            }
        }
    }
    // Guards against a pass with nothing checked, should the attribute or the folder layout change
    // and the query stop matching.
    EXPECT_GT(marked, 100);
}
