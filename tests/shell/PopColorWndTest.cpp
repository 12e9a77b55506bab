/*
 * Drives the colour pop-up through simulated clicks and typing and checks what comes out: its
 * current colour, the controls that mirror it, the message to the owner and the presets file. Open
 * creates the pop-up over a recording owner window, and the helpers then work on whichever pop-up
 * was opened last. Presets have to be written before Open, because the swatches are filled from
 * them. TearDown closes what is left and checks that no pop-up of this class survives.
 */
#include "shell/PopColorWnd.h"

#include "messages/CustomMessages.h"
#include "platform/Ini.h"
#include "shell/PopupTestSupport.h"
#include "support/UiDriver.h"

#include <gtest/gtest.h>

namespace {

using popuptest::CountPopups;
using popuptest::Owner;
using popuptest::PopupFolder;
using testsupport::UiDriver;

// The page kind selects the file: the tests open kind 2 for this one and kind 1 for the mouse
// file.
constexpr const char* kKeyboardFile = "res/KeyboardVantle/KeyboardA/Config/PopColor.ini";
constexpr const char* kMouseFile = "res/MouseVantle/MouseA/Config/PopColor.ini";

class PopColorWndTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Tests that confirm or cancel have closed the window already, so the handle is checked
        // first. Messages are pumped before the count so that pending work of the closing is done.
        if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
        PumpMessages();
        EXPECT_EQ(CountPopups(L"PopColorWnd"), 0);
    }

    // Opened as the lighting panels open it.
    CPopColorWnd& Open(int kind, DWORD colour) {
        // A second call overwrites pop_ and hwnd_, so the earlier window must be destroyed before
        // it, or TearDown will find it still counted.
        pop_ = new CPopColorWnd(kind);
        hwnd_ = pop_->Create(owner.hwnd, L"popcolor", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
        EXPECT_NE(hwnd_, nullptr);
        pop_->SetColor(colour);
        return *pop_;
    }
    CControlUI* Control(const wchar_t* name) { return pop_->GetPaintManager().FindControl(name); }
    CDuiString Text(const wchar_t* name) { return Control(name)->GetText(); }
    UiDriver Driver() { return UiDriver(pop_->GetPaintManager()); }
    // Replaces an edit's text the way a user does, then leaves it with Return.
    void Enter(const wchar_t* edit, const std::wstring& text) {
        UiDriver d = Driver();
        d.Click(edit);
        // Sends one backspace for each character now in the edit: with 102030 in it and ff to
        // enter, that is six backspaces, then ff, then Return.
        d.Type(std::wstring(static_cast<size_t>(Text(edit).GetLength()), L'\b') + text + L"\r");
    }
    std::wstring Ini(const char* file, const wchar_t* section, const wchar_t* key) {
        // The fallback text tells a missing key apart from a stored 0.
        return IniReadString((folder.folder / file).wstring(), section, key, L"<none>");
    }

    PopupFolder folder;
    Owner owner;
    CPopColorWnd* pop_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(PopColorWndTest, SwatchesComeFromThePresetsFileOfThePageKindAndMissingKeysAreBlack) {
    // The file holds colours as decimal numbers: 16711680 is 0xFF0000, 65280 is 0x00FF00, 4660 is
    // 0x001234 and 1193046 is 0x123456.
    folder.folder.Write(kKeyboardFile, "[Default]\r\n0=16711680\r\n3=255\r\n[SelfDefine]\r\n7=65280\r\n");
    folder.folder.Write(kMouseFile, "[Default]\r\n0=4660\r\n[SelfDefine]\r\n0=1193046\r\n");
    struct Case {
        int kind;
        DWORD def0, def3, cust0, cust7;
    };
    for (const Case c : {Case{2, 0xFF0000, 0x0000FF, 0, 0x00FF00}, Case{1, 0x001234, 0, 0x123456, 0}}) {
        SCOPED_TRACE(c.kind);
        CPopColorWnd& pop = Open(c.kind, 0x102030);
        EXPECT_EQ(pop.defaultColors, (std::vector<DWORD>{c.def0, 0, 0, c.def3, 0, 0, 0, 0}));
        EXPECT_EQ(pop.customColors[0], c.cust0);
        EXPECT_EQ(pop.customColors[7], c.cust7);
        // The stored colours have no alpha, while a control's background colour carries full
        // alpha, so it is added for the comparison.
        EXPECT_EQ(Control(L"def_color0")->GetBkColor(), 0xFF000000 | c.def0);
        EXPECT_EQ(Control(L"def_color1")->GetBkColor(), 0xFF000000u);
        EXPECT_EQ(Control(L"cust_color7")->GetBkColor(), 0xFF000000 | c.cust7);
        EXPECT_EQ(pop.selectedCustom, -1);
        EXPECT_EQ(pop.selectedDefault, -1);
        // Closes this pop-up before the next case opens its own.
        DestroyWindow(hwnd_);
    }
}

TEST_F(PopColorWndTest, ConfirmSavesAllUserColoursAndReportsTheColourToTheOwner) {
    // No presets file: black swatches, and the confirm writes the file.
    std::filesystem::remove(folder.folder / kMouseFile);
    Open(1, 0x12AB34);
    EXPECT_EQ(Control(L"cust_color3")->GetBkColor(), 0xFF000000u);
    // The hex edit and the three channel edits must agree: 0x12, 0xAB and 0x34 are 18, 171 and 52.
    EXPECT_EQ(Text(L"colorHex"), L"12AB34");
    EXPECT_EQ(Text(L"colorR"), L"18");
    EXPECT_EQ(Text(L"colorG"), L"171");
    EXPECT_EQ(Text(L"colorB"), L"52");
    EXPECT_EQ(static_cast<CColorPaletteUI*>(Control(L"Pallet"))->GetSelectColor(), 0x12AB34u);

    ASSERT_TRUE(Driver().Click(L"popok"));
    PumpMessages();
    EXPECT_FALSE(IsWindow(hwnd_));
    // Exactly one message is expected, with the page kind in wParam and the colour in lParam.
    EXPECT_EQ(owner.log.WParams(WM_PopColorOk), std::vector<WPARAM>{1});
    for (const auto& m : owner.log.Messages()) {
        if (m.msg == WM_PopColorOk) {
            EXPECT_EQ(m.lParam, 0x12AB34);
        }
    }
    for (const wchar_t* key : {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7"}) {
        EXPECT_EQ(Ini(kMouseFile, L"SelfDefine", key), L"0") << key;
    }
}

TEST_F(PopColorWndTest, CancelSendsNothingAndWritesNothing) {
    const std::string before = folder.folder.Read(kKeyboardFile);
    Open(2, 0x000000);
    // A user swatch is selected and then edited, so there is a real change for the cancel to drop.
    Driver().Click(L"cust_color2");
    Enter(L"colorHex", L"abcdef");
    ASSERT_TRUE(Driver().Click(L"popcancel"));
    PumpMessages();
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_EQ(owner.log.Count(WM_PopColorOk), 0);
    EXPECT_EQ(folder.folder.Read(kKeyboardFile), before);
}

TEST_F(PopColorWndTest, SwatchesAndThePaletteChooseTheColourAndAUserSwatchFollowsIt) {
    // 8388863 is 0x8000FF, the text expected in the hex edit further down.
    folder.folder.Write(kKeyboardFile, "[Default]\r\n5=8388863\r\n[SelfDefine]\r\n2=4660\r\n");
    CPopColorWnd& pop = Open(2, 0xFFFFFF);
    auto* palette = static_cast<CColorPaletteUI*>(Control(L"Pallet"));

    Driver().Click(L"def_color5");
    EXPECT_EQ(pop.selectedDefault, 5);
    EXPECT_EQ(pop.color, 8388863u);
    EXPECT_EQ(palette->GetSelectColor(), 8388863u);
    EXPECT_EQ(Text(L"colorHex"), L"8000FF");
    // A preset swatch is never changed by the palette.
    const POINT pt{palette->GetPos().left + 30, palette->GetPos().top + 10};
    // The expected colour is asked of the palette before the click, so the test does not depend on
    // how the palette lays out its colours.
    const DWORD picked = palette->ColorAt(pt);
    Driver().ClickAt(pt);
    EXPECT_EQ(pop.color, picked);
    EXPECT_EQ(pop.defaultColors[5], 8388863u);

    Driver().Click(L"cust_color2");
    EXPECT_EQ(pop.selectedCustom, 2);
    // Choosing a user swatch clears the preset selection, and from then on a palette click also
    // changes that swatch.
    EXPECT_EQ(pop.selectedDefault, -1);
    EXPECT_EQ(pop.color, 4660u);
    EXPECT_EQ(Text(L"colorHex"), L"001234");
    Driver().ClickAt(pt);
    EXPECT_EQ(pop.customColors[2], picked);
    EXPECT_EQ(Control(L"cust_color2")->GetBkColor(), 0xFF000000 | picked);
    EXPECT_EQ(Text(L"colorHex").str().size(), 6u);

    Driver().Click(L"popok");
    PumpMessages();
    EXPECT_EQ(Ini(kKeyboardFile, L"SelfDefine", L"2"), std::to_wstring(picked));
    EXPECT_EQ(Ini(kKeyboardFile, L"Default", L"5"), L"8388863");   // read only
    EXPECT_EQ(owner.log.WParams(WM_PopColorOk), std::vector<WPARAM>{2});
}

// Typed values: hexadecimal in any case, channels 0..255 with the other two
// kept; what does not parse gives way to the colour as it was.
TEST_F(PopColorWndTest, EditedValuesBecomeTheColourAndBadTextIsPutBack) {
    struct Case {
        const wchar_t* edit;
        const wchar_t* text;
        DWORD expected;
    };
    const Case cases[] = {
        {L"colorHex", L"12ab34", 0x12AB34},
        {L"colorHex", L"ff", 0x0000FF},
        {L"colorHex", L"12G4", 0x102030},
        {L"colorHex", L"", 0x102030},
        {L"colorR", L"18", 0x122030},
        {L"colorG", L"171", 0x10AB30},
        {L"colorB", L"300", 0x1020FF},   // no spill into green
        {L"colorB", L"", 0x102030},
    };
    CPopColorWnd& pop = Open(2, 0x102030);
    Driver().Click(L"cust_color4");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << &c - cases);
        // The case before has changed the colour and the swatch, so all three are set back;
        // otherwise the expected values, which build on 0x102030, would not hold.
        pop.selectedCustom = 4;
        pop.customColors[4] = 0x102030;
        pop.SetColor(0x102030);
        Enter(c.edit, c.text);
        EXPECT_EQ(pop.color, c.expected);
        EXPECT_EQ(pop.customColors[4], c.expected);
        CDuiString hex;
        hex.Format(L"%06X", c.expected);
        EXPECT_EQ(Text(L"colorHex"), hex);
        // The expected colours have an empty top byte, so the shift alone leaves red.
        EXPECT_EQ(Text(L"colorR"), std::to_wstring(c.expected >> 16));
        EXPECT_EQ(Text(L"colorB"), std::to_wstring(c.expected & 0xFF));
        EXPECT_EQ(static_cast<CColorPaletteUI*>(Control(L"Pallet"))->GetSelectColor(), c.expected);
    }

    // Leaving an edit takes its value too.
    Driver().Click(L"colorG");
    // The last case left 0x102030, so the green edit holds 32. Two backspaces and a 5 make it 5,
    // and clicking another edit commits it without Return: 0x100530.
    Driver().Type(L"\b\b5");
    Driver().Click(L"colorHex");
    EXPECT_EQ(pop.color, 0x100530u);
}

} // namespace
