// The painter: what a tree looks like in an image, and what a change repaints.
#include "UiTestSupport.h"
#include "support/TestHarness.h"
#include "ui/Painter.h"
#include "ui/RenderEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>

using namespace uitest;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Owns one cairo surface and destroys it at the end of its life. The pointer constructor takes
// over the caller's reference, so the caller must not destroy that surface too. Copying is deleted
// because two owners would release the same reference twice.
class Image {
public:
    Image(int w, int h) : s_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
    explicit Image(cairo_surface_t* s) : s_(s) {}
    ~Image() { cairo_surface_destroy(s_); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    void Fill(std::uint32_t argb) {
        cairo_t* cr = cairo_create(s_);
        // Cairo wants channels from 0 to 1, so 0xFFFF0000 becomes 1, 0, 0. The alpha byte of the
        // argument is ignored and the paint is always opaque.
        cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    void With(const std::function<void(cairo_t*)>& f) {
        cairo_t* cr = cairo_create(s_);
        f(cr);
        cairo_destroy(cr);
        // Finishes pending drawing before anything reads the pixel memory directly.
        cairo_surface_flush(s_);
    }
    std::uint32_t At(long x, long y) const {
        cairo_surface_flush(s_);
        const unsigned char* d = cairo_image_surface_get_data(s_);
        // ARGB32 pixels are 32-bit words in native byte order, so they compare directly with
        // constants such as kRed. Rows are a stride apart, which may be more than width * 4.
        // Nothing checks the range: x and y must lie inside the image.
        return *reinterpret_cast<const std::uint32_t*>(d + y * cairo_image_surface_get_stride(s_) + x * 4);
    }
    // Columns in the row band [top, bottom) holding pixels of that colour.
    std::pair<long, long> Columns(long top, long bottom, std::uint32_t colour) const {
        // Both ends are inclusive, and both stay -1 when no pixel matches. One hit settles a
        // column, hence the break.
        long first = -1, last = -1;
        for (long x = 0; x < cairo_image_surface_get_width(s_); ++x)
            for (long y = top; y < bottom; ++y)
                if (At(x, y) == colour) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    cairo_surface_t* Surface() const { return s_; }

private:
    cairo_surface_t* s_;
};

// A program folder of its own, so that skin images can be written for a test.
struct PainterFixture : ::testing::Test {
    // The members already exist when this body runs, but no skin is built yet, so the paths are in
    // place before any image is looked up. Clearing the cache keeps images loaded by an earlier
    // test out of this one.
    PainterFixture() {
        const std::wstring root = text::Utf8ToWide(folder.Path().string()) + L"/";
        CPaintManagerUI::SetInstance(root);
        CPaintManagerUI::SetResourcePath((root + L"skin").c_str());
        ui::ClearImageCache();
    }
    // A PNG of w x h in the skin folder, each pixel from colourAt(x, y).
    void WritePng(const char* name, int w, int h, const std::function<std::uint32_t(int, int)>& colourAt) {
        Image img(w, h);
        img.With([&](cairo_t* cr) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t c = colourAt(x, y);
                    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
                    // Each pixel is a 1x1 rectangle on whole coordinates, so its edges aren't
                    // antialiased and neighbouring colours don't mix.
                    cairo_rectangle(cr, x, y, 1, 1);
                    cairo_fill(cr);
                }
        });
        std::filesystem::create_directories(folder.Path() / "skin");
        // A failed ASSERT returns from this helper only; the calling test carries on and would
        // then fail on its own image checks.
        ASSERT_EQ(cairo_surface_write_to_png(img.Surface(), (folder.Path() / "skin" / name).string().c_str()),
                  CAIRO_STATUS_SUCCESS);
    }
    // Draws the tree afresh on each call and hands the surface to the returned Image. Since Image
    // can't be copied, this relies on the returned temporary being constructed in place.
    Image Render() { return Image(ui::RenderToImage(pm)); }

    // Order matters: the driver is built on pm and so must come after it. Destruction runs
    // backwards, so the folder outlives both.
    testsupport::TempProgramFolder folder{false};
    CPaintManagerUI pm;
    testsupport::UiDriver ui{pm};
};

TEST_F(PainterFixture, ChildrenAreClippedToTheirContainerAndHiddenOnesAreNotDrawn) {
    Build(pm, LR"(<Window size="120,120"><Container bkcolor="#FFFFFFFF">
        <Container name="box" float="true" pos="0,0,50,50" bkcolor="#FF0000FF">
          <Control name="spill" float="true" pos="30,30,100,100" bkcolor="#FFFF0000"/>
        </Container>
        <Control name="hidden" float="true" pos="60,0,110,40" bkcolor="#FF00FF00" visible="false"/>
        <TabLayout name="tabs" float="true" pos="0,60,40,100">
          <Control bkcolor="#FF00FF00"/><Control bkcolor="#FFFF0000"/>
        </TabLayout>
      </Container></Window>)");
    static_cast<CTabLayoutUI*>(pm.FindControl(L"tabs"))->SelectItem(1, false);
    Image img = Render();
    // The red child spans 30 to 100 both ways but its blue container ends at 50. So (40,40) shows
    // the child, (60,45) lies within the child's rectangle but is cut off, and (10,10) is
    // container alone.
    EXPECT_EQ(img.At(40, 40), kRed);     // inside its container
    EXPECT_EQ(img.At(60, 45), kWhite);   // past the container's edge
    EXPECT_EQ(img.At(10, 10), kBlue);
    EXPECT_EQ(img.At(80, 20), kWhite);   // hidden
    EXPECT_EQ(img.At(20, 80), kRed);     // the tab layout's current item only

    pm.FindControl(L"hidden")->SetVisible(true);
    static_cast<CTabLayoutUI*>(pm.FindControl(L"tabs"))->SelectItem(0, false);
    Image again = Render();
    EXPECT_EQ(again.At(80, 20), kGreen);
    EXPECT_EQ(again.At(20, 80), kGreen);
}

TEST_F(PainterFixture, AChangeRepaintsOnlyTheControlsRectangle) {
    Build(pm, LR"(<Window size="200,100"><Container bkcolor="#FFFFFFFF">
        <Button name="a" float="true" pos="10,10,60,40" bkcolor="#FF0000FF"/>
        <Button name="b" float="true" pos="100,10,150,40" bkcolor="#FF0000FF"/>
      </Container></Window>)");
    Image img(200, 100);
    img.With([&](cairo_t* cr) { ui::PaintTree(pm, cr, RECT{0, 0, 200, 100}); });
    // Discards whatever building the tree left pending, so the region taken below comes from the
    // hover alone.
    pm.TakeInvalidRegion();
    EXPECT_FALSE(pm.HasInvalidRegion());

    // The pointer goes to about (125,25). Becoming hot must invalidate exactly b's rectangle, as a
    // single entry.
    ui.MoveTo(ui.CenterOf(pm.FindControl(L"b")));   // hot
    const auto region = pm.TakeInvalidRegion();
    ASSERT_EQ(region.size(), 1u);
    EXPECT_EQ(region[0].left, 100);
    EXPECT_EQ(region[0].top, 10);
    EXPECT_EQ(region[0].right, 150);
    EXPECT_EQ(region[0].bottom, 40);

    // Painting the region leaves the rest of the image alone, even where the tree changed.
    pm.FindControl(L"a")->SetBkColor(0xFF00FF00);
    // Throws away the invalidation caused by a's new colour, then b alone is marked. The tree now
    // says a is green while the image still holds the blue of the first paint, which shows whether
    // painting strays outside the region.
    pm.TakeInvalidRegion();
    pm.FindControl(L"b")->Invalidate();
    img.With([&](cairo_t* cr) { ui::PaintInvalidRegion(pm, cr); });
    EXPECT_EQ(img.At(20, 20), kBlue);        // not repainted
    EXPECT_NE(img.At(120, 20), kBlue);       // repainted, now hot (lighter)
    EXPECT_NE(img.At(120, 20), kWhite);
    EXPECT_FALSE(pm.HasInvalidRegion());
}

TEST_F(PainterFixture, ImagesAreCutByTheirSourceAndStretchedByTheirCorners) {
    // Three cells side by side: red, green, blue.
    WritePng("cells.png", 30, 10, [](int x, int) { return x < 10 ? kRed : x < 20 ? kGreen : kBlue; });
    // A frame: a red border of 3 pixels around a blue middle.
    WritePng("frame.png", 9, 9, [](int x, int y) { return (x < 3 || y < 3 || x > 5 || y > 5) ? kRed : kBlue; });
    Build(pm, LR"(<Window size="200,100"><Container bkcolor="#FFFFFFFF">
        <Control name="cut" float="true" pos="0,0,40,40" bkimage="file='cells.png' source='10,0,20,10'"/>
        <Control name="nine" float="true" pos="50,0,170,60" bkimage="file='frame.png' corner='3,3,3,3'"/>
        <Control name="dest" float="true" pos="0,60,40,100" bkimage="file='cells.png' source='20,0,30,10' dest='10,10,20,20'"/>
        <Control name="missing" float="true" pos="180,0,200,20" bkimage="nothere.png"/>
      </Container></Window>)");
    Image img = Render();
    // The source rectangle picks columns 10 to 20, the green cell, and stretches it from 10x10 to
    // 40x40. Samples near both ends would show red or blue if the cut were wrong.
    EXPECT_EQ(img.At(2, 2), kGreen);
    EXPECT_EQ(img.At(37, 37), kGreen);
    // The control covers 50 to 170 across and 0 to 60 down. With corners of 3 pixels the blue
    // middle runs from 53 to 167 and from 3 to 57, so (55,5) is already blue. Plain stretching
    // would widen the left border to 40 pixels and make that point red.
    EXPECT_EQ(img.At(51, 1), kRed);      // corner keeps its size
    EXPECT_EQ(img.At(110, 1), kRed);     // top edge stretched along
    EXPECT_EQ(img.At(110, 30), kBlue);   // middle stretched both ways
    EXPECT_EQ(img.At(168, 30), kRed);    // right edge
    EXPECT_EQ(img.At(55, 5), kBlue);     // just inside the corners
    // The dest rectangle is relative to the control, whose top is at 60: 10,10,20,20 lands on 10
    // to 20 across and 70 to 80 down in the window.
    EXPECT_EQ(img.At(15, 75), kBlue);    // inside dest
    EXPECT_EQ(img.At(5, 65), kWhite);    // outside dest
    EXPECT_EQ(img.At(190, 10), kWhite);  // a missing file draws nothing
}

TEST_F(PainterFixture, AFocusedEditShowsItsCaretAfterTheText) {
    Build(pm, LR"(<Window size="200,40"><Container bkcolor="#FFFFFFFF">
        <Edit name="e" float="true" pos="0,0,200,40" text="abc" textcolor="#FF000000"/>
        <Button name="elsewhere" float="true" pos="0,0,0,0"/>
      </Container></Window>)");
    // Finds the rightmost dark column in a fresh render, or -1 if there is none. The text is black
    // on white, so the red channel alone tells ink from background, and a caret beyond the text
    // moves the result to the right.
    const auto inkOf = [&]() {
        Image img = Render();
        long last = -1;
        for (long x = 2; x < 196; ++x)   // clear of the focus border
            for (long y = 4; y < 36; ++y)
                if (((img.At(x, y) >> 16) & 0xFF) < 128) {
                    last = x;
                    break;
                }
        return last;
    };
    const long unfocused = inkOf();
    // Rules out -1: without visible text the comparisons that follow would prove nothing.
    ASSERT_GT(unfocused, 0);
    pm.FindControl(L"e")->SetFocus();
    const long focused = inkOf();
    EXPECT_GT(focused, unfocused);       // the caret
    EXPECT_LT(focused, unfocused + 6);   // right after the text
    ui.Type(L"defgh");
    EXPECT_GT(inkOf(), focused + 20);    // the caret follows the typing
}

TEST_F(PainterFixture, RightToLeftTextStartsAtTheRightEdge) {
    Build(pm, LR"(<Window size="300,60"><VerticalLayout bkcolor="#FFFFFFFF">
        <Label name="ltr" height="30" text="Hello" textcolor="#FF000000"/>
        <Label name="rtl" height="30" textcolor="#FF000000"/>
      </VerticalLayout></Window>)");
    pm.FindControl(L"rtl")->SetText(L"\u05E9\u05DC\u05D5\u05DD");   // Hebrew
    Image img = Render();
    // Gives the first and last dark columns of a row band, or -1 for both. Each label is 30 high,
    // so the bands 0 to 30 and 30 to 60 keep the two texts apart.
    const auto isInk = [&](long top, long bottom) {
        long first = -1, last = -1;
        for (long x = 0; x < 300; ++x)
            for (long y = top; y < bottom; ++y)
                if (((img.At(x, y) >> 8) & 0xFF) < 128) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return std::make_pair(first, last);
    };
    const auto ltr = isInk(0, 30);
    const auto rtl = isInk(30, 60);
    ASSERT_GE(ltr.first, 0);
    ASSERT_GE(rtl.first, 0);
    EXPECT_LT(ltr.first, 4);
    EXPECT_LT(ltr.second, 150);
    // In a window 300 wide, the Hebrew text has to lie wholly in the right half and end within a
    // few pixels of the edge, the mirror image of the other label.
    EXPECT_GT(rtl.first, 150);
    EXPECT_GT(rtl.second, 294);
}

TEST_F(PainterFixture, GeneratedBitmapHoldsWhatTheWindowShowsInTheRectangle) {
    Build(pm, LR"(<Window size="100,100"><Container bkcolor="#FFFFFFFF">
        <Control name="c" float="true" pos="20,20,60,60" bkcolor="#FF00FF00"/>
      </Container></Window>)");
    auto bmp = CRenderEngine::GenerateBitmap(&pm, pm.GetRoot(), RECT{10, 10, 70, 50});
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp->width, 60);
    ASSERT_EQ(bmp->height, 40);
    EXPECT_EQ(bmp->pixels[0], kWhite);                    // (10,10)
    // Bitmap coordinates start at the rectangle's corner, so window point (25,25) is row 15,
    // column 15. With rows of 60 pixels that is index 15 * 60 + 15 = 915.
    EXPECT_EQ(bmp->pixels[15 * 60 + 15], kGreen);         // (25,25)
    // This rectangle runs from 5 to 5 and so has no width, and no control is given either; the
    // result is null instead of an empty bitmap.
    EXPECT_EQ(CRenderEngine::GenerateBitmap(&pm, nullptr, RECT{5, 5, 5, 9}), nullptr);
}

} // namespace

namespace {

// The shipped loading ring, drawn by a window whose timer turns it.
TEST(GifAnimation, FramesAdvanceOnTheWindowsTimerAndStopGoesBackToTheFirst) {
    // Timers follow this clock, so frames change when the test advances it and not with real time.
    // It is set up before the window that will start a timer.
    platform::ScopedVirtualClock clock;
    testsupport::TempProgramFolder folder;   // a copy of app/
    const std::wstring root = text::Utf8ToWide(folder.Path().string()) + L"/";
    CPaintManagerUI::SetInstance(root);
    CPaintManagerUI::SetResourcePath((root + L"res_black").c_str());

    const ui::GifImage gif = ui::LoadGif((folder.Path() / "res_black/res/Common/loading.gif").string());
    ASSERT_EQ(gif.width, 100);
    ASSERT_EQ(gif.frames.size(), 12u);
    EXPECT_EQ(gif.frames[0].delayMs, 80);
    // The first two frames must differ, or the pixel comparison at the end of the test could not
    // tell them apart.
    EXPECT_NE(gif.frames[0].pixels, gif.frames[1].pixels);
    EXPECT_EQ(gif.frames[0].pixels[0] >> 24, 0u);             // transparent corner
    EXPECT_EQ(gif.frames[0].pixels[50 * 100 + 50] >> 24, 0u);  // and middle
    // Garbage and a cut file give nothing or the frames read so far, never a crash.
    EXPECT_TRUE(ui::DecodeGif({'G', 'I', 'F', '8', '9', 'a', 1}).frames.empty());
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(folder.Path() / "res_black/res/Common/loading.gif", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Half of the real file has a valid start but breaks off in the data, unlike the seven bytes
    // above, which hold hardly more than a signature.
    bytes.resize(bytes.size() / 2);
    EXPECT_LT(ui::DecodeGif(bytes).frames.size(), 12u);

    auto* w = new TestWindow(LR"(<Window size="120,120"><Container bkcolor="#FF000000">
        <GifAnim name="ring" float="true" pos="10,10,110,110" bkimage="res/Common/loading.gif"/>
      </Container></Window>)", nullptr, true);
    ASSERT_NE(w->Create(nullptr, L"gif", WS_POPUP, 0), nullptr);
    HWND hwnd = w->GetHWND();
    auto* anim = static_cast<CGifAnimUI*>(w->Find(L"ring"));
    CPaintManagerUI& pm = w->GetPaintManager();
    // The picture itself isn't needed, but the caller owns the returned surface and has to destroy
    // it.
    cairo_surface_destroy(ui::RenderToImage(pm));   // autoplay starts with the first paint
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_TRUE(pm.HasTimer(anim, CGifAnimUI::kFrameTimer));
    EXPECT_EQ(anim->GetCurrentFrame(), 0);
    // 85 ms is past the first frame's delay of 80 but short of two such delays, so one step is
    // expected. The timer takes effect through the message queue, hence the pump after each
    // advance.
    clock->Advance(85);
    PumpMessages();
    EXPECT_EQ(anim->GetCurrentFrame(), 1);
    Image one(ui::RenderToImage(pm));
    clock->Advance(85);
    PumpMessages();
    EXPECT_EQ(anim->GetCurrentFrame(), 2);
    // Empties the region left by the earlier frames, so that the next one is measured by itself.
    pm.TakeInvalidRegion();
    clock->Advance(85);
    PumpMessages();
    const auto region = pm.TakeInvalidRegion();   // a new frame repaints the animation's rectangle
    ASSERT_EQ(region.size(), 1u);
    EXPECT_EQ(region[0].left, 10);
    EXPECT_EQ(region[0].right, 110);
    anim->StopGif();
    EXPECT_FALSE(pm.HasTimer(anim, CGifAnimUI::kFrameTimer));
    EXPECT_EQ(anim->GetCurrentFrame(), 0);
    // Long enough for several frames at 80 ms each; staying at frame 0 shows that the timer is
    // really gone.
    clock->Advance(500);
    PumpMessages();
    EXPECT_EQ(anim->GetCurrentFrame(), 0);
    Image first(ui::RenderToImage(pm));
    bool differs = false;
    // Compares the ring's rectangle after stopping with the picture taken at frame 1, ending at
    // the first difference. This checks that the drawing went back as well as the frame number.
    for (long y = 10; y < 110 && !differs; ++y)
        for (long x = 10; x < 110 && !differs; ++x) differs = first.At(x, y) != one.At(x, y);
    EXPECT_TRUE(differs);
    DestroyWindow(hwnd);
    PumpMessages();
}

} // namespace

namespace {

TEST_F(PainterFixture, ListsScrollTheirItemsWithTheWheelAndShowWhereTheyAre) {
    std::wstring xml = LR"(<Window size="200,140"><Container bkcolor="#FFFFFFFF">
        <List name="list" float="true" pos="0,20,200,120" bkcolor="#FFFFFFFF" scrollbarcolor="#FF0000FF">)";
    for (int i = 0; i < 10; ++i) {
        xml += L"<ListLabelElement name=\"i" + std::to_wstring(i) + L"\" height=\"30\" text=\"item " + std::to_wstring(i) +
               L"\" textcolor=\"#FF000000\"/>";
    }
    xml += LR"(</List></Container></Window>)";
    Build(pm, xml.c_str());
    auto* list = static_cast<CListUI*>(pm.FindControl(L"list"));
    // The range is what doesn't fit: ten items of 30 make 300, less the view from 20 to 120.
    EXPECT_EQ(list->GetScrollRange().cy, 200);   // 300 of items in a view of 100
    {
        Image img = Render();
        EXPECT_EQ(img.At(195, 30), kBlue);    // the thumb at the top, a third of the height
        EXPECT_NE(img.At(195, 80), kBlue);
        // These points lie just above and below the list. Without clipping, the 300 pixels of
        // items would run on to y = 320 and past the lower one.
        EXPECT_EQ(img.At(100, 10), kWhite);   // items stay inside the list
        EXPECT_EQ(img.At(100, 130), kWhite);
    }
    EXPECT_EQ(pm.FindControl(POINT{50, 25}), pm.FindControl(L"i0"));

    // The wheel delta travels in the high word. The cast keeps the bit pattern of -120, which
    // means turning towards the user, and one notch moves the list by 30, here exactly one item.
    ui.Send(WM_MOUSEWHEEL, MakeLParam(0, static_cast<std::uint16_t>(-120)), MakeLParam(50, 50));
    EXPECT_EQ(list->GetScrollPos().cy, 30);
    // Hit testing has to follow the scroll position: y = 25 is 5 below the list's top, plus 30
    // scrolled makes 35, inside the second item (30 to 60).
    EXPECT_EQ(pm.FindControl(POINT{50, 25}), pm.FindControl(L"i1"));
    ui.Send(WM_MOUSEWHEEL, MakeLParam(0, 120), MakeLParam(50, 50));
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    ui.Send(WM_MOUSEWHEEL, MakeLParam(0, 120), MakeLParam(50, 50));   // already at the top
    EXPECT_EQ(list->GetScrollPos().cy, 0);

    // Selecting the last item brings it into view; the thumb is at the bottom.
    list->SelectItem(9, false, false);
    EXPECT_EQ(list->GetScrollPos().cy, 200);
    // y = 110 is 90 into the view; with 200 scrolled that is 290, within the last item's 270 to
    // 300.
    EXPECT_EQ(pm.FindControl(POINT{50, 110}), pm.FindControl(L"i9"));
    Image img = Render();
    EXPECT_EQ(img.At(195, 110), kBlue);
    EXPECT_NE(img.At(195, 30), kBlue);
}

} // namespace

namespace {

// Looks for a live window of the given class among the registered paint managers. Managers without
// a window, or whose window is already destroyed, are skipped. Null therefore serves below as the
// sign that the list has closed.
CPaintManagerUI* FindWindowManager(const wchar_t* className) {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        HWND h = pm->GetPaintWindow();
        if (h && IsWindow(h) && GetWindowClass(h) == className) return pm;
    }
    return nullptr;
}

TEST(ComboDropDown, AClickOpensTheListUnderTheBoxAndARowSelectsItsItem) {
    testsupport::TempProgramFolder folder{false};
    auto* w = new TestWindow(LR"(<Window size="300,200"><Container bkcolor="#FF000000">
        <Combo name="combo" float="true" pos="20,20,180,52" bkcolor="#FF2C3038" textcolor="#FFFFFFFF">
          <ListLabelElement text="Profile 1" height="28"/>
          <ListLabelElement text="Profile 2" height="28"/>
          <ListLabelElement text="Profile 3" height="28"/>
        </Combo>
      </Container></Window>)", nullptr, true);
    HWND hwnd = w->Create(nullptr, L"combo", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200);
    ASSERT_NE(hwnd, nullptr);
    PumpMessages();
    auto* combo = static_cast<CComboUI*>(w->Find(L"combo"));
    testsupport::UiDriver ui(w->GetPaintManager());
    ASSERT_TRUE(ui.Click(L"combo"));
    CPaintManagerUI* drop = FindWindowManager(L"ComboDropWnd");
    ASSERT_NE(drop, nullptr);
    RECT at{};
    ASSERT_TRUE(GetWindowRect(drop->GetPaintWindow(), &at));
    EXPECT_EQ(at.left, 120);   // under the box, as wide as it
    // The window is at (100,100) and the box spans 20 to 180 across and ends at 52. Its bottom is
    // thus at 152 on the screen and the list opens 2 pixels lower, 160 wide.
    EXPECT_EQ(at.top, 154);
    EXPECT_EQ(at.right - at.left, 160);
    auto* list = static_cast<CListUI*>(drop->FindControl(L"combo_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItemAt(2)->GetText(), L"Profile 3");

    std::vector<std::wstring> seen;
    // Attached to the owner window after the list has opened, so the notifications of opening it
    // aren't recorded.
    w->onNotify = [&](TNotifyUI& msg) { seen.push_back(msg.sType.str()); };
    // The list lives in a window with its own paint manager, so it needs a driver of its own; the
    // one for the owner can't reach its rows.
    testsupport::UiDriver(*drop).Click(list->GetItemAt(2));
    PumpMessages();
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetText(), L"Profile 3");
    EXPECT_NE(std::find(seen.begin(), seen.end(), L"itemselect"), seen.end());
    EXPECT_EQ(FindWindowManager(L"ComboDropWnd"), nullptr);

    // Escape closes it without a change.
    ASSERT_TRUE(ui.Click(L"combo"));
    // Looked up again after each opening, because the earlier pointer belonged to a window that
    // has since closed.
    drop = FindWindowManager(L"ComboDropWnd");
    ASSERT_NE(drop, nullptr);
    testsupport::UiDriver(*drop).PressKey(VK_ESCAPE);
    PumpMessages();
    EXPECT_EQ(FindWindowManager(L"ComboDropWnd"), nullptr);
    EXPECT_EQ(combo->GetCurSel(), 2);

    // The owner going away takes an open list with it.
    ASSERT_TRUE(ui.Click(L"combo"));
    ASSERT_NE(FindWindowManager(L"ComboDropWnd"), nullptr);
    // Only the owner is destroyed here, so the list has to be closed as a consequence.
    DestroyWindow(hwnd);
    PumpMessages();
    EXPECT_EQ(FindWindowManager(L"ComboDropWnd"), nullptr);
}

} // namespace

// Menu rows are list containers, not labels: they still show their text, in
// their own colour or else the menu's item colour.
TEST_F(PainterFixture, MenuRowsShowTheirText) {
    // Supplies the control classes for the two menu tags and returns null for other tags.
    struct MenuControls : IDialogBuilderCallback {
        CControlUI* CreateControl(LPCTSTR tag) override {
            const std::wstring_view t = tag;
            if (t == L"Menu") return new CMenuUI;
            if (t == L"MenuElement") return new CMenuElementUI;
            return nullptr;
        }
    } controls;
    Build(pm, LR"(<Window size="200,60"><Menu bkcolor="#FFFFFFFF" itemtextcolor="#FF0000FF">
        <MenuElement name="own" height="30" text="Import..." textcolor="#FFFF0000"/>
        <MenuElement name="inherited" height="30" text="Export..."/>
      </Menu></Window>)", &controls);
    Image img = Render();
    // Columns of the band with pixels near the colour (text is antialiased).
    const auto ink = [&](long top, long bottom, bool red) {
        long first = -1, last = -1;
        for (long x = 0; x < 200; ++x)
            for (long y = top; y < bottom; ++y) {
                const std::uint32_t p = img.At(x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Compares channels instead of exact colours. White has no difference between red
                // and blue, and red blended half and half with white, about (255,128,128), still
                // fails on green. So only pixels mostly covered by the text count.
                if ((red ? r - b : b - r) > 120 && g < 120) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        return std::make_pair(first, last);
    };
    const auto own = ink(0, 30, true);
    const auto inherited = ink(30, 60, false);
    // The lower bound also fails on -1, so it checks both that text was drawn and that it keeps
    // its distance from the left edge.
    EXPECT_GE(own.first, 8);
    EXPECT_GT(own.second, own.first + 20);
    EXPECT_GE(inherited.first, 8);
    EXPECT_GT(inherited.second, inherited.first + 20);
}

// A tree node is a list container too; its text is its name, which the label
// inside it shows: the text must not appear a second time at the row's left.
TEST_F(PainterFixture, ATreeNodeShowsItsTextOnlyThroughItsLabel) {
    Build(pm, LR"(<Window size="200,30"><TreeView bkcolor="#FFFFFFFF">
        <TreeNode name="n" height="30" text="Office" textcolor="#FFFF0000" inset="100,0,0,0">
          <Label name="node_text" text="Office" textcolor="#FF0000FF"/>
        </TreeNode>
      </TreeView></Window>)");
    Image img = Render();
    // Red could come only from the node drawing its own text and blue only from the label, which
    // the inset moves to x = 100 and beyond. Requiring blue as well keeps a blank picture from
    // passing.
    long red = 0, blue = 0;
    for (long x = 0; x < 200; ++x)
        for (long y = 0; y < 30; ++y) {
            const std::uint32_t p = img.At(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r - b > 120 && g < 120) ++red;
            if (b - r > 120 && g < 120 && x >= 100) ++blue;
        }
    EXPECT_EQ(red, 0);
    EXPECT_GT(blue, 20);
}
