// The windows drawn into images: controls where the skins put them, in their states.
#include "shell/MainWindowFixture.h"
#include "shell/MsgWnd.h"
#include "shell/PopColorWnd.h"
#include "shell/PopupTestSupport.h"
#include "support/UiDriver.h"
#include "ui/Painter.h"
#include "ui/UiLib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

using testsupport::UiDriver;

// An image of a window with pixel access.
class Picture {
public:
    // The image is drawn once, here, so a Picture is a snapshot: after a control changes, a test
    // needs a new Picture to see it. The object owns the surface and its destructor releases it.
    explicit Picture(CPaintManagerUI& pm) : s_(ui::RenderToImage(pm)) {}
    ~Picture() {
        if (s_) cairo_surface_destroy(s_);
    }
    // A copy would hold the same surface, and both destructors would then destroy it.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool Ok() const { return s_ != nullptr; }
    // 0xAARRGGBB (premultiplied, as cairo keeps it; opaque pixels are plain).
    std::uint32_t At(long x, long y) const {
        // The row offset uses the stride, not width times 4, because cairo may pad its rows.
        // Nothing checks the range, so x and y must lie inside the image.
        const unsigned char* d = cairo_image_surface_get_data(s_);
        const int stride = cairo_image_surface_get_stride(s_);
        return *reinterpret_cast<const std::uint32_t*>(d + y * stride + x * 4);
    }
    std::uint32_t At(POINT p) const { return At(p.x, p.y); }
    // Pixels in rc that differ from the colour at its first corner, the background.
    int Ink(const RECT& rc) const {
        // The rectangle must start on a background pixel, since every other pixel is measured
        // against that corner. A pixel counts only above a distance of 60: a grey shift of 20 in
        // each of the three colour channels gives 60 and is ignored, 21 gives 63 and counts. This
        // keeps faint smoothing out of the number.
        const std::uint32_t bk = At(rc.left, rc.top);
        int n = 0;
        for (long y = rc.top; y < rc.bottom; ++y)
            for (long x = rc.left; x < rc.right; ++x) n += Distance(At(x, y), bk) > 60;
        return n;
    }
    // The horizontal extent of the ink in rc (left, right), or {-1,-1}.
    std::pair<long, long> InkColumns(const RECT& rc) const {
        // One differing pixel is enough for a column, so the break leaves only the row loop and
        // the scan goes on with the next x. The second value is the last inked column itself,
        // whereas rc.right lies one past the rectangle.
        const std::uint32_t bk = At(rc.left, rc.top);
        long first = -1, last = -1;
        for (long x = rc.left; x < rc.right; ++x)
            for (long y = rc.top; y < rc.bottom; ++y)
                if (Distance(At(x, y), bk) > 60) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    static int Distance(std::uint32_t a, std::uint32_t b) {
        int d = 0;
        // Sums the absolute differences of all four bytes, alpha included. The casts to int
        // matter, as unsigned subtraction would wrap. For 0xFF16181C and 0xFF3B8EEA the parts are
        // 0, 37, 118 and 206, so 361.
        for (int s = 0; s < 32; s += 8) d += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
        return d;
    }
    void Save(const std::string& name) const {
        // The saved images are for looking at; no test here reads them back.
        const auto dir = std::filesystem::path(PERICONF_BINARY_DIR) / "paintings";
        std::filesystem::create_directories(dir);
        cairo_surface_write_to_png(s_, (dir / name).string().c_str());
    }

private:
    cairo_surface_t* s_;
};

// The parameter is the skin's folder name. WithParamInterface is used because the fixture base
// already brings the test class, which TestWithParam would bring a second time.
class PaintMainWindowTest : public shelltest::MainWindowFixture, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    // With the development keyboard plugged in, so that no box or veil covers the window.
    CZelMainWnd& OpenIn(const wchar_t* skin) {
        const auto ids = env.AddDevelopmentDevices();
        env.emu.Plug(ids.first);
        // The count leaves the last element of the buffer alone, because wcsncpy adds no
        // terminator when the source fills the count.
        std::wcsncpy(g_instanceName, L"PeriConfMainWindow", INSTANCE_NAME_CHARS - 1);
        g_skinFolder = std::wstring(L"./") + skin;
        const std::wstring folder = platform::FromFsPath(env.folder.Path()) + L"/";
        // Both paths are set before the window is made, so that it is built from the skin under
        // test.
        CPaintManagerUI::SetInstance(folder);
        CPaintManagerUI::SetResourcePath((folder + skin).c_str());
        // wnd and hwnd are members of the base fixture, which is why the tests can go on using wnd
        // and ignore the returned reference.
        wnd = new CZelMainWnd;
        EXPECT_TRUE(wnd->Create(nullptr, g_instanceName, WS_POPUP | WS_VISIBLE, 0, 0, 0, 990, 690));
        hwnd = wnd->GetHWND();
        PumpMessages();
        // The apply has to be over before a test draws, as its overlay darkens the window and
        // would shift the colours being compared.
        WaitForKeyboardApply();
        return *wnd;
    }
    // The wstring makes this a comparison of text; two wchar_t pointers would be compared by
    // address. Anything but res_black counts as white.
    std::string Skin() const { return GetParam() == std::wstring(L"res_black") ? "black" : "white"; }
};

// Colours of the skins' palette, as the images show them.
struct SkinColours {
    // ColoursOf fills these by position, so a change of order here must be made in both of its
    // lists.
    std::uint32_t band, accent, danger, dangerDown, control;
};
// Only band and control differ between the skins; the accent and the two danger colours are
// shared.
SkinColours ColoursOf(const std::string& skin) {
    if (skin == "black") return {0xFF16181C, 0xFF3B8EEA, 0xFFE5484D, 0xFFC23B40, 0xFF2C3038};
    return {0xFFFFFFFF, 0xFF3B8EEA, 0xFFE5484D, 0xFFC23B40, 0xFFE8EAEE};
}

// Allows for small rounding in the drawing: three channels off by 4 each make 12 and pass, off by
// 5 each make 15 and fail.
bool Near(std::uint32_t a, std::uint32_t b) { return Picture::Distance(a, b) <= 12; }

// Walks the close button through normal, hovered, pressed and normal again, and reads the same
// pixel in a fresh Picture after each input.
TEST_P(PaintMainWindowTest, TitleBarButtonsShowEachStateAtTheirPlace) {
    OpenIn(GetParam());
    CPaintManagerUI& pm = wnd->GetPaintManager();
    UiDriver ui(pm);
    const SkinColours c = ColoursOf(Skin());
    CControlUI* close = pm.FindControl(L"btn_close");
    const RECT rc = close->GetPos();
    const POINT edge{rc.left + 4, rc.top + 14};   // inside the rounded face, away from the glyph

    {
        Picture pic(pm);
        pic.Save("main_" + Skin() + ".png");
        EXPECT_TRUE(Near(pic.At(edge), c.band)) << std::hex << pic.At(edge);
    }
    ui.MoveTo(ui.CenterOf(close));
    {
        Picture pic(pm);
        EXPECT_TRUE(Near(pic.At(edge), c.danger)) << std::hex << pic.At(edge);
    }
    const POINT centre = ui.CenterOf(close);
    // The press is sent without its release, so the picture that follows catches the button while
    // it is held down.
    ui.Send(WM_LBUTTONDOWN, 1, MakeLParam(centre.x, centre.y));
    {
        Picture pic(pm);
        EXPECT_TRUE(Near(pic.At(edge), c.dangerDown)) << std::hex << pic.At(edge);
    }
    // Released away from the button: no click, back to normal.
    ui.Send(WM_LBUTTONUP, 0, MakeLParam(500, 400));
    // The pointer is also moved off the button, because hovering alone would keep it in the danger
    // colour.
    ui.MoveTo(POINT{500, 400});
    Picture pic(pm);
    EXPECT_TRUE(Near(pic.At(edge), c.band)) << std::hex << pic.At(edge);
}

TEST_P(PaintMainWindowTest, SelectedPageButtonIsFilledAndTheOtherIsNot) {
    OpenIn(GetParam());
    CPaintManagerUI& pm = wnd->GetPaintManager();
    const SkinColours c = ColoursOf(Skin());
    const RECT kb = pm.FindControl(L"btn_kb")->GetPos();
    const RECT mac = pm.FindControl(L"btn_Mac")->GetPos();
    Picture pic(pm);
    // Six pixels in from the left edge is on the button's face but clear of the centred text, so
    // the pixel shows the fill alone.
    EXPECT_TRUE(Near(pic.At(kb.left + 6, kb.top + 16), c.accent)) << std::hex << pic.At(kb.left + 6, kb.top + 16);
    EXPECT_TRUE(Near(pic.At(mac.left + 6, mac.top + 16), c.band)) << std::hex << pic.At(mac.left + 6, mac.top + 16);
    // Both carry their text, in the middle.
    EXPECT_GT(pic.Ink(RECT{kb.left + 20, kb.top + 4, kb.right - 20, kb.bottom - 4}), 30);
    EXPECT_GT(pic.Ink(RECT{mac.left + 20, mac.top + 4, mac.right - 20, mac.bottom - 4}), 30);
    // Zero ink in this strip shows that the face left of the text is one even colour, so the ink
    // counted above comes from the middle.
    EXPECT_EQ(pic.Ink(RECT{mac.left + 2, mac.top + 4, mac.left + 12, mac.bottom - 4}), 0);
}

TEST_P(PaintMainWindowTest, HiddenControlsAreNotDrawnAndAppearWhenShown) {
    OpenIn(GetParam());
    CPaintManagerUI& pm = wnd->GetPaintManager();
    const SkinColours c = ColoursOf(Skin());
    CControlUI* dot = pm.FindControl(L"mainwnd_red_point");
    // The test means nothing unless the point starts hidden, hence the assert.
    ASSERT_FALSE(dot->IsVisible());
    const RECT rc = dot->GetPos();
    const POINT mid{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    {
        Picture pic(pm);
        EXPECT_FALSE(Near(pic.At(mid), c.danger));
    }
    // The same pixel is read before and after, and visibility is the only thing changed in
    // between.
    dot->SetVisible(true);
    Picture pic(pm);
    EXPECT_TRUE(Near(pic.At(mid), c.danger)) << std::hex << pic.At(mid);
}

TEST_P(PaintMainWindowTest, LabelsShowTheirText) {
    OpenIn(GetParam());
    CPaintManagerUI& pm = wnd->GetPaintManager();
    Picture pic(pm);
    const RECT title = pm.FindControl(L"app_title")->GetPos();
    EXPECT_GT(pic.Ink(title), 100);
    CControlUI* level = pm.FindControl(L"battery_Text");
    EXPECT_GT(pic.Ink(level->GetPos()), 20);
    level->SetText(L"");
    Picture empty(pm);
    // With the text gone the same area must be even, which proves that the ink counted before was
    // the text and not part of the background.
    EXPECT_EQ(empty.Ink(level->GetPos()), 0);
}

TEST_P(PaintMainWindowTest, ApplyOverlayVeilsTheWindowAndShowsItsRing) {
    OpenIn(GetParam());
    CPaintManagerUI& pm = wnd->GetPaintManager();
    // The temporary Picture lasts only for this statement; the pixel value is all that is kept
    // from before the overlay.
    const std::uint32_t before = Picture(pm).At(500, 600);
    // As a write shows it.
    for (const wchar_t* name : {L"tranWnd", L"gif_vertical", L"apply_progress", L"text_apply"}) pm.FindControl(name)->SetVisible(true);
    static_cast<CProgressUI*>(pm.FindControl(L"apply_progress"))->SetValue(40);
    Picture pic(pm);
    pic.Save("overlay_" + Skin() + ".png");
    const std::uint32_t veiled = pic.At(500, 600);
    // Compares the blue byte, which must fall to about half: from 255 the limit is 128, so 127
    // passes. The added 1 lets a pixel that was already 0 pass by staying 0.
    EXPECT_LT(veiled & 0xFF, (before & 0xFF) / 2 + 1);   // darker
    const RECT ring = pm.FindControl(L"gif_vertical")->GetPos();
    int bluish = 0;   // the ring's arc in the accent colour
    for (long y = ring.top; y < ring.bottom; ++y)
        for (long x = ring.left; x < ring.right; ++x) {
            const std::uint32_t p = pic.At(x, y);
            // Adds one when blue exceeds red by more than 80. The accent 0xFF3B8EEA has 234
            // against 59 and counts; a grey has equal channels and never does.
            bluish += (p & 0xFF) > ((p >> 16) & 0xFF) + 80;
        }
    EXPECT_GT(bluish, 200);
    EXPECT_GT(pic.Ink(pm.FindControl(L"text_apply")->GetPos()), 50);
}

// Runs each test of the suite once per skin.
INSTANTIATE_TEST_SUITE_P(Skins, PaintMainWindowTest, ::testing::Values(L"res_black", L"res_white"));

} // namespace

namespace {

// Pop-ups drawn on their own, in either skin.
class PaintPopupTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override {
        // The folder member is built before SetUp and its constructor selects the dark skin, so
        // the parameter's skin has to be set here, afterwards.
        const std::wstring root = platform::FromFsPath(folder.folder.Path()) + L"/";
        CPaintManagerUI::SetResourcePath((root + GetParam()).c_str());
    }
    void TearDown() override {
        // hwnd is still null if a test stopped before finding its pop-up, and may be stale if the
        // window has closed already. This runs before the members are destroyed, so the pop-up
        // goes before its owner.
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        PumpMessages();
    }
    std::string Skin() const { return GetParam() == std::wstring(L"res_black") ? "black" : "white"; }
    popuptest::PopupFolder folder;
    popuptest::Owner owner;
    HWND hwnd = nullptr;
};

TEST_P(PaintPopupTest, MessageBoxShowsTitleTextAndButtons) {
    ShowMessagePopup(owner.hwnd, L"Import", L"Replace every profile with the file's?", L"Keep");
    // The pop-up is looked up by window class, and its handle is then kept in hwnd for TearDown to
    // close.
    CPaintManagerUI* pm = popuptest::FindPopup(L"MsgWnd");
    ASSERT_NE(pm, nullptr);
    hwnd = pm->GetPaintWindow();
    const SkinColours c = ColoursOf(Skin());
    Picture pic(*pm);
    pic.Save("msg_" + Skin() + ".png");
    const RECT ok = pm->FindControl(L"confirm_btn")->GetPos();
    const RECT cancel = pm->FindControl(L"cancel_btn")->GetPos();
    EXPECT_TRUE(Near(pic.At(ok.left + 6, ok.top + 16), c.accent));
    EXPECT_TRUE(Near(pic.At(cancel.left + 6, cancel.top + 16), c.control));
    EXPECT_GT(pic.Ink(pm->FindControl(L"MessageTitle")->GetPos()), 50);
    EXPECT_GT(pic.Ink(pm->FindControl(L"MessageText")->GetPos()), 100);
    // The window's corners are cut round.
    EXPECT_EQ(pic.At(0, 0) >> 24, 0u);
}

// Draws the same title control first with Latin and then with Arabic text. The test sets no
// alignment, so the change of side has to come from the text itself.
TEST_P(PaintPopupTest, RightToLeftTitleIsAlignedToTheRight) {
    ShowMessagePopup(owner.hwnd, L"Import", L"", L"");
    CPaintManagerUI* pm = popuptest::FindPopup(L"MsgWnd");
    ASSERT_NE(pm, nullptr);
    hwnd = pm->GetPaintWindow();
    CControlUI* title = pm->FindControl(L"MessageTitle");
    RECT rc = title->GetPos();
    rc.top += 4;   // clear of the window's border
    rc.bottom -= 4;
    const auto ltr = Picture(*pm).InkColumns(rc);
    ASSERT_GE(ltr.first, 0);
    EXPECT_LT(ltr.first - rc.left, 6);
    // The text must leave more than half of the width free; a title that filled the control would
    // touch both sides and prove nothing about alignment.
    EXPECT_GT(rc.right - ltr.second, rc.Width() / 2);

    title->SetText(L"\u0627\u0633\u062A\u064A\u0631\u0627\u062F");   // Arabic, "import"
    Picture pic(*pm);
    pic.Save("msg_rtl_" + Skin() + ".png");
    const auto rtl = pic.InkColumns(rc);
    ASSERT_GE(rtl.first, 0);
    // The last ink column is inclusive, so text ending on the final column gives 1 here, and up to
    // four empty columns still pass.
    EXPECT_LT(rc.right - rtl.second, 6);
    EXPECT_GT(rtl.first - rc.left, rc.Width() / 2);
}

TEST_P(PaintPopupTest, ColourPopupPaletteShowsTheColourItPicks) {
    auto* pop = new CPopColorWnd(0);
    hwnd = pop->Create(owner.hwnd, L"popcolor", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW);
    ASSERT_NE(hwnd, nullptr);
    pop->SetColor(0x00FF8000);
    CPaintManagerUI& pm = pop->GetPaintManager();
    auto* palette = static_cast<CColorPaletteUI*>(pm.FindControl(L"Pallet"));
    const RECT rc = palette->GetPos();
    Picture pic(pm);
    pic.Save("popcolor_" + Skin() + ".png");
    // The points lie near the top left, in the upper middle and near the bottom right, so a
    // palette drawn shifted or mirrored would not match at all three.
    for (POINT p : {POINT{rc.left + 10, rc.top + 10}, POINT{rc.left + rc.Width() / 2, rc.top + 60},
                    POINT{rc.right - 20, rc.bottom - 30}}) {
        // Distance counts the alpha byte too, so the expected value needs full alpha to match an
        // opaque pixel.
        const std::uint32_t want = 0xFF000000u | palette->ColorAt(p);
        EXPECT_LE(Picture::Distance(pic.At(p), want), 12) << std::hex << pic.At(p) << " " << want;
    }
    // A swatch shows the colour the pop-up gave it.
    CControlUI* swatch = pm.FindControl(L"def_color0");
    const RECT s = swatch->GetPos();
    EXPECT_TRUE(Near(pic.At((s.left + s.right) / 2, (s.top + s.bottom) / 2), swatch->GetBkColor()));
    // The edits show their text.
    EXPECT_GT(pic.Ink(RECT{pm.FindControl(L"colorHex")->GetPos().left + 4, pm.FindControl(L"colorHex")->GetPos().top + 4,
                           pm.FindControl(L"colorHex")->GetPos().right - 4, pm.FindControl(L"colorHex")->GetPos().bottom - 4}),
              30);
}

INSTANTIATE_TEST_SUITE_P(Skins, PaintPopupTest, ::testing::Values(L"res_black", L"res_white"));

} // namespace
