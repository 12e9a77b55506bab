/*
 * Checks how language files are read and what they do to the main window. The LanguageFile tests
 * call the readers and the name and index lookups directly, on files in a temporary folder or on
 * the shipped ones. The LanguageTest tests open a real main window on a small made-up language and
 * look at its title, control texts, widths and fonts. The window applies its language and loads
 * its extra fonts while it opens, so files meant for the start must be written before Open. Later
 * changes go through WM_SetLanguage or ApplyLanguage. Font calls go to a recording backend, which
 * lets a test check their exact order and make chosen ones fail.
 */
#include "shell/LanguageFile.h"
#include "shell/ZelMainWnd.h"

#include "device/DeviceGlobals.h"
#include "messages/CustomMessages.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "shell/ShellTestSupport.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

using shelltest::ShellEnvironment;

// The text as a language file stored as UTF-16LE with its byte-order mark.
std::string Utf16File(const std::wstring& text) {
    // These two bytes are U+FEFF with the low byte first, the mark that tells a reader the file is
    // UTF-16LE.
    std::string bytes = "\xFF\xFE";
    // Works on 16-bit units, whatever the width of wchar_t. Each is written low byte first: ß,
    // 0x00DF, becomes DF 00.
    for (std::uint16_t unit : text::WideToUtf16Units(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A language that names controls of the main skin: a duplicate key, a key in
// other case, a key that a later list also has, and width rules of every kind
// with two broken lines.
const char* const kFixtureLanguage =
    "[WindowName]\r\nWindowName=Fixture Title\r\n"
    "[FontName]\r\nFontName=Fixture Sans\r\n"
    "[OthersUI]\r\nbtn_kb=Board\r\nbtn_kb=Second\r\nBTN_MAC=Macros\r\n"
    "[MacroUI]\r\nbtn_kb=From the macro list\r\nbtn_Macro_Delete=Remove\r\n"
    "[KeyboardUI]\r\nKBKeyLabel=A much longer key label\r\n"
    "[Controls]\r\nKbSet=button,120\r\nKBKeyLabel=label,0\r\nbtn_display_keys=option,0\r\n"
    "nonsense\r\nbtn_Null=label\r\n";

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These globals outlive a single test, so they are set back to "no device" before each
        // window opens.
        g_deviceOnline = 0;
        g_bleConnected = 0;
        // Takes the place of the English file, which is the one that language index 1, set below,
        // selects.
        env.folder.Write("res/Language/lan_en.ini", kFixtureLanguage);
        // An empty list keeps extra fonts out of the tests; those about fonts write their own list
        // over it before Open.
        env.folder.Write("res/Language/ExFont.json", R"({"Font": []})");
        env.SetIni(L"Set", L"Language", L"1");
    }
    void TearDown() override {
        // A test may never have opened a window, or may have closed it already, so the handle is
        // asked as well as the pointer.
        if (wnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        PumpMessages();
    }

    CZelMainWnd& Open() {
        std::wcsncpy(g_instanceName, L"PeriConfMainWindow", INSTANCE_NAME_CHARS - 1);
        g_skinFolder = L"./res_black";
        // The slash at the end matters: the skin folder's name is appended directly below.
        const std::wstring folder = platform::FromFsPath(env.folder.Path()) + L"/";
        CPaintManagerUI::SetInstance(folder);
        CPaintManagerUI::SetResourcePath((folder + L"res_black").c_str());
        wnd_ = new CZelMainWnd;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Instance and resource paths must be set by now, as the skin is loaded
        // from them during creation.
        EXPECT_TRUE(wnd_->Create(nullptr, g_instanceName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 990, 690));
        PumpMessages();
        hwnd_ = wnd_->GetHWND();
        return *wnd_;
    }
    CControlUI* Control(const wchar_t* name) { return wnd_->GetPaintManager().FindControl(name); }
    CDuiString Text(const wchar_t* name) { return Control(name)->GetText(); }

    ShellEnvironment env;
    platform::RecordingFontBackend fonts;
    // Declared after fonts, to which it points, so it is destroyed first and the backend is never
    // left pointing at a dead object.
    platform::ScopedFontBackend fontScope{&fonts};
    CZelMainWnd* wnd_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST(LanguageFile, AnsiAndUtf16FilesReadAlike) {
    const std::wstring content =
        L"[OthersUI]\r\nbtn_kb=Größe=10\r\nbtn_kb=Zweite\r\nohne Gleichheitszeichen\r\n"
        L"[Controls]\r\nKbSet=button,120\r\nlab=label,0\r\nbroken\r\nno_comma=label\r\nodd=edit, 7x\r\n";
    testsupport::TempProgramFolder folder(false);
    folder.Write("ansi.ini", text::WideToAnsi(content));
    folder.Write("wide.ini", Utf16File(content));

    for (const wchar_t* file : {L"ansi.ini", L"wide.ini"}) {
        SCOPED_TRACE(testing::Message() << (file[0] == L'a' ? "ansi" : "utf-16"));
        // The section is asked for in lower case although the file writes OthersUI: section names
        // compare without regard to case.
        const LanguageTextList texts = ReadIniSection(file, L"othersui");
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].key, L"btn_kb");
        EXPECT_EQ(texts[0].text, L"Größe=10");   // split at the first '='
        EXPECT_EQ(texts[1].text, L"Zweite");     // duplicates kept in file order
        EXPECT_EQ(texts[2].key, L"ohne Gleichheitszeichen");
        EXPECT_EQ(texts[2].text, L"");
        // Compares addresses, not texts: with two btn_kb entries the lookup must return the first
        // one itself.
        EXPECT_EQ(FindLanguageText(texts, L"BTN_KB"), &texts[0]);

        const std::vector<ControlWidthRule> rules = ReadControlWidths(file);
        // Each line of the section gives one rule, in file order. A line without '=' or without a
        // comma gives an empty rule instead of being dropped, so five lines make five rules. In
        // "edit, 7x" the space before the number and the letter after it are ignored, which leaves
        // 7.
        const std::vector<ControlWidthRule> expected = {
            {{L"button", {L"KbSet", 120}}}, {{L"label", {L"lab", 0}}}, {{L"", {L"", 0}}},
            {{L"", {L"", 0}}},              {{L"edit", {L"odd", 7}}}};
        EXPECT_EQ(rules, expected);
    }
    // A missing file reads as an empty list, not as an error.
    EXPECT_TRUE(ReadIniSection(L"missing.ini", L"OthersUI").empty());
}

TEST(LanguageFile, NamesAndIndexes) {
    struct Case {
        const wchar_t* name;
        bool known;
        int index;
    };
    for (const Case& c : {Case{L"lan_cn", true, 0}, Case{L"LAN_EN", true, 1}, Case{L"lan_pobr", true, 18},
                          Case{L"lan_sl", true, 22}, Case{L"lan_xx", false, -7}, Case{L"", false, -7},
                          Case{L"lan_en ", false, -7}}) {
        // -7 is no valid index, so finding it again afterwards proves that an unknown name leaves
        // the caller's variable untouched. The name with a space at its end shows that names are
        // not trimmed.
        int index = -7;
        EXPECT_EQ(FindLanguageIndex(c.name, index), c.known) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    EXPECT_EQ(LanguageFileForIndex(0), L"res\\Language\\lan_cn.ini");
    EXPECT_EQ(LanguageFileForIndex(22), L"res\\Language\\lan_sl.ini");
    // 22 is the last index with a file of its own; those below 0 or above 22 get the English file.
    for (int outside : {-1, 23, 30}) EXPECT_EQ(LanguageFileForIndex(outside), L"res\\Language\\lan_en.ini");
}

TEST(LanguageFile, EveryShippedLanguageHasItsFileTitleAndFont) {
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        // Reads the application's own language folder, not a test folder, so a name added to the
        // table without a complete file fails here.
        const std::wstring file =
            platform::FromFsPath(testsupport::AppTemplateDir() / "res" / "Language") + L"/" + kLanguageNames[i] + L".ini";
        EXPECT_FALSE(IniReadString(file, L"WindowName", L"WindowName").empty()) << kLanguageNames[i];
        EXPECT_FALSE(IniReadString(file, L"FontName", L"FontName").empty()) << kLanguageNames[i];
        EXPECT_FALSE(ReadIniSection(file, L"OthersUI").empty()) << kLanguageNames[i];
    }
}

TEST_F(LanguageTest, ApplyingALanguageSetsTitleTextsWidthsAndFonts) {
    CZelMainWnd& w = Open();

    EXPECT_EQ(GetWindowTitle(hwnd_), L"Fixture Title");
    EXPECT_EQ(w.trayIcon.GetTooltipText(), L"Fixture Title");
    EXPECT_EQ(Text(L"btn_kb"), L"Board");           // the first entry wins, before later lists
    EXPECT_EQ(Text(L"btn_Mac"), L"Macros");         // keys compare without regard to case
    EXPECT_EQ(Text(L"btn_Macro_Delete"), L"Remove");
    EXPECT_EQ(Text(L"btn_Macro_InsertKey"), L"Insert");   // no entry: the skin text
    // A name that is in none of the lists gives null, and so does a null name; the caller then
    // keeps the skin's text.
    EXPECT_EQ(w.QueryControlText(L"battery_Text"), nullptr);
    EXPECT_EQ(w.QueryControlText(nullptr), nullptr);

    EXPECT_EQ(Control(L"KbSet")->GetFixedWidth(), 120);
    EXPECT_EQ(Control(L"btn_display_keys")->GetFixedWidth(), 96);   // width 0 leaves an option alone
    EXPECT_EQ(Control(L"btn_Null")->GetFixedWidth(), 150);          // broken rule: the skin's width stays
    CControlUI* label = Control(L"KBKeyLabel");
    // The rule "label,0" means as wide as the text. The estimate is taken first and a new layout
    // forced, to show that the width holds through a layout pass.
    const SIZE estimate = label->EstimateSize(SIZE{0, 0});
    w.GetPaintManager().NeedUpdate();
    w.GetPaintManager().EnsureLayout();
    EXPECT_EQ(label->GetPos().Width(), estimate.cx);   // sized to its text, also after a new layout
    EXPECT_LT(estimate.cx, 400);

    for (const wchar_t* name : {L"HLayout_Edit_Time", L"bindkey_num_layout"}) {
        CControlUI* layout = Control(name);
        const RECT before = layout->GetPos();
        // Pinned where the layout had put it; a row of a page not laid out stays in the flow.
        EXPECT_EQ(layout->IsFloat(), before.Width() > 0) << name;
        // Forces another layout pass; without it, a row that merely had not been moved yet would
        // pass as pinned.
        w.GetPaintManager().NeedUpdate();
        w.GetPaintManager().EnsureLayout();
        EXPECT_EQ(layout->GetPos().left, before.left) << name;   // floating where the layout had put it
        EXPECT_EQ(layout->GetPos().top, before.top) << name;
        EXPECT_EQ(layout->GetPos().Width(), before.Width()) << name;
    }

    CPaintManagerUI& pm = w.GetPaintManager();
    // Slot 50 holds no built font, yet it gets the new face name like the slots in use.
    for (int slot : {0, 3, 50}) EXPECT_EQ(pm.GetFontInfo(slot)->sFontName, L"Fixture Sans") << slot;
    EXPECT_EQ(pm.GetFontInfo(0)->buildCount, 2);   // built by the skin, rebuilt with the new face
    EXPECT_EQ(pm.GetFontInfo(50)->buildCount, 0);  // an empty slot is not built
}

TEST_F(LanguageTest, SwitchingLanguagesReloadsAndAMissingFileLeavesTheSkinTexts) {
    CZelMainWnd& w = Open();
    // Written after the window is open, so its texts can only come from reading the file at the
    // switch. It has no [FontName] and no [Controls], which the checks on the font name and width
    // rules below rely on.
    env.folder.Write("res/Language/lan_fr.ini",
                     Utf16File(L"[WindowName]\r\nWindowName=Réglages\r\n[OthersUI]\r\nbtn_kb=Clavier\r\n"));

    // The preferences window names the language; an unknown name changes nothing.
    SendMessage(hwnd_, WM_SetLanguage, reinterpret_cast<WPARAM>(L"lan_xx"));
    EXPECT_EQ(GetWindowTitle(hwnd_), L"Fixture Title");
    // SendMessage returns only after the window has handled the message, so the results can be
    // checked at once. The name matches in other case and gives index 2, which is also saved to
    // Set.ini.
    SendMessage(hwnd_, WM_SetLanguage, reinterpret_cast<WPARAM>(L"LAN_FR"));
    EXPECT_EQ(w.appliedLanguageIndex, 2);
    EXPECT_EQ(IniReadInt(platform::FromFsPath(env.folder / "res/Set.ini"), L"Set", L"Language"), 2);
    EXPECT_EQ(GetWindowTitle(hwnd_), L"Réglages");
    EXPECT_EQ(Text(L"btn_kb"), L"Clavier");
    EXPECT_EQ(Text(L"btn_Mac"), L"Macro");   // the key went away: the skin text is back
    EXPECT_EQ(Text(L"btn_Macro_Delete"), L"Delete");
    // Nothing of the previous language is carried over: its width rules go, and the face name
    // becomes empty.
    EXPECT_TRUE(w.controlWidths.empty());
    EXPECT_EQ(w.GetPaintManager().GetFontInfo(0)->sFontName, L"");

    // Dutch has no file in this folder.
    std::filesystem::remove(env.folder / "res/Language/lan_nl.ini");
    // A valid index whose file is missing does not fall back to English, unlike the index beyond
    // the table below: title and tooltip become empty and the controls show the skin's texts.
    w.ApplyLanguage(17);
    EXPECT_EQ(GetWindowTitle(hwnd_), L"");
    EXPECT_EQ(w.trayIcon.GetTooltipText(), L"");
    EXPECT_TRUE(w.othersUiTexts.empty());
    EXPECT_EQ(Text(L"btn_kb"), L"Keyboard");

    // An index beyond the table takes English.
    w.ApplyLanguage(30);
    EXPECT_EQ(GetWindowTitle(hwnd_), L"Fixture Title");
    EXPECT_EQ(Text(L"btn_kb"), L"Board");
}

TEST_F(LanguageTest, ExtraFontsAreAddedAtStartAndRemovedAtExitAnnouncingOnlySuccess) {
    env.folder.Write("res/Language/ExFont.json", R"({"Font": [
        {"FontName": "A.fot", "FontPath": "./res/Font/A.ttf"},
        {"FontName": "B.fot", "FontPath": "./res/Font/B.ttf"},
        {"FontName": "C.fot", "FontPath": "./res/Font/C.ttf"},
        {"FontName": "D.fot", "FontPath": "./res/Font/D.ttf"},
        {"FontName": "../../outside.fot", "FontPath": "./res/Font/E.ttf"}]})");
    // One failure for each stage: B fails when its .fot is created, C when the font is added, D
    // only when it is removed at exit. A goes through everything.
    fonts.FailCallsStartingWith(L"create ./res/Font/B.fot");
    fonts.FailCallsStartingWith(L"add ./res/Font/C.ttf");
    fonts.FailCallsStartingWith(L"remove ./res/Font/D.ttf");

    CZelMainWnd& w = Open();
    // All five entries are kept as read, even the one whose name leads out of the font folder;
    // that one is turned away only at installing, so no call for it appears below.
    EXPECT_EQ(w.fontFiles.size(), 5u);
    // A failed step ends the work on that font: B is never added, and C is added without success
    // and so not announced. Only A and D are followed by a broadcast.
    EXPECT_EQ(fonts.Calls(), (std::vector<std::wstring>{
                                 L"create ./res/Font/A.fot ./res/Font/A.ttf", L"add ./res/Font/A.ttf", L"broadcast",
                                 L"create ./res/Font/B.fot ./res/Font/B.ttf",
                                 L"create ./res/Font/C.fot ./res/Font/C.ttf", L"add ./res/Font/C.ttf",
                                 L"create ./res/Font/D.fot ./res/Font/D.ttf", L"add ./res/Font/D.ttf", L"broadcast"}));
    // Holds just the fonts that were really added, since these are the ones to take away at exit.
    EXPECT_EQ(w.tempFonts, (std::map<CDuiString, CDuiString>{{L"./res/Font/A.fot", L"./res/Font/A.ttf"},
                                                             {L"./res/Font/D.fot", L"./res/Font/D.ttf"}}));
    EXPECT_TRUE(env.diagnostics.Contains("../../outside.fot"));

    // Empties the list of recorded calls but not the failures set above: D's removal still fails
    // below.
    fonts.Clear();
    w.ExitApp();
    // D's .fot is deleted even though removing the font failed, but no broadcast follows. The list
    // ends up empty all the same.
    EXPECT_EQ(fonts.Calls(), (std::vector<std::wstring>{L"remove ./res/Font/A.ttf", L"delete ./res/Font/A.fot",
                                                        L"broadcast", L"remove ./res/Font/D.ttf",
                                                        L"delete ./res/Font/D.fot"}));
    EXPECT_TRUE(w.tempFonts.empty());
    // ExitApp asks the program to quit; the request is cleared so that it does not reach the next
    // test.
    ResetQuit();
}

TEST_F(LanguageTest, AFontListWithAnErrorKeepsTheFontsBeforeIt) {
    env.folder.Write("res/Language/ExFont.json", R"({"Font": [
        {"FontName": "A.fot", "FontPath": "./res/Font/A.ttf"},
        {"FontName": 7, "FontPath": "./res/Font/B.ttf"},
        {"FontName": "C.fot", "FontPath": "./res/Font/C.ttf"}]})");
    CZelMainWnd& w = Open();
    EXPECT_EQ(w.fontFiles, (std::map<CDuiString, CDuiString>{{L"A.fot", L"./res/Font/A.ttf"}}));
    EXPECT_EQ(fonts.Installed(), std::vector<std::wstring>{L"./res/Font/A.ttf"});
    // The JSON library's own error text is passed on to the diagnostics, so the broken entry does
    // not go unnoticed.
    EXPECT_TRUE(env.diagnostics.Contains("type must be string"));
}

} // namespace
