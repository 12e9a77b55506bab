/*
 * Checks the fade-in of a pop-up in three parts: the alpha repair on a bare pixel array, the step
 * counting of a run, and the opacity that the window takes on from its timer. PlayPopInAnimation
 * captures the window and starts a run, which Step or HandleTimer then carries to its end. The
 * tests call these directly, so none of them waits for real time.
 */
#include "shell/PopInAnimation.h"

#include "shell/PopTipWnd.h"
#include "shell/PopupTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(PopInAnimation, FixBitmapAlphaMakesColouredTransparentPixelsOpaqueInsideTheRectangleOnly) {
    struct Case {
        std::uint32_t pixel, expected;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000},   // empty stays empty
        {0x00010000, 0xFF010000},
        {0x00000001, 0xFF000001},
        {0x80123456, 0x80123456},   // already has alpha
    };
    for (const Case& c : cases) {
        // 3 x 2 pixels; the rectangle covers column 1..2 of row 1 and runs past the row.
        std::vector<std::uint32_t> px(6, c.pixel);
        // The right edge 9 is cut to the row length 3, so only indexes 4 and 5 change; without the
        // cut the loop would write past the six pixels.
        FixBitmapAlpha(px.data(), 3, RECT{1, 1, 9, 2});
        EXPECT_EQ(px, (std::vector<std::uint32_t>{c.pixel, c.pixel, c.pixel, c.pixel, c.expected, c.expected}))
            << std::hex << c.pixel;
    }
}

TEST(PopInAnimation, OneRunAtATimeOfThirtyStepsFromACaptureOfTheWindow) {
    popuptest::PopupFolder folder;
    CPopTipWnd window;
    ASSERT_NE(window.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 200, 36), nullptr);
    CPaintManagerUI& pm = window.GetPaintManager();

    EXPECT_FALSE(PopInAnimation().PlayPopInAnimation(7, 1));   // no window to capture

    PopInAnimation anim(&pm);
    ASSERT_TRUE(anim.PlayPopInAnimation(7, 1));
    EXPECT_TRUE(anim.IsRunning());
    const PopInFrames& f = anim.Frames();
    EXPECT_EQ(f.window, window.GetHWND());
    EXPECT_EQ(f.steps, 30);
    EXPECT_EQ(f.first, 7);
    EXPECT_EQ(f.second, 1);
    const RECT root = pm.GetRoot()->GetPos();
    EXPECT_EQ(f.rowLength, root.Width());
    EXPECT_EQ(f.height, root.Height());
    ASSERT_NE(f.bitmap, nullptr);
    EXPECT_EQ(f.pixels, f.bitmap->pixels.data());

    EXPECT_FALSE(anim.PlayPopInAnimation(7, 1));   // still running
    // Starts at 1 because starting the run counts as the first step, so Step returns true 29
    // times.
    int steps = 1;
    while (anim.Step()) ++steps;
    EXPECT_EQ(steps, 30);
    EXPECT_FALSE(anim.IsRunning());
    EXPECT_EQ(anim.frameCounter, 30);

    // At the frame limit a call only starts the counter over.
    anim.frameCounter = PopInAnimation::kFrameLimit;
    // The call is refused but moves the counter back to 2, so the next one can start a run.
    EXPECT_FALSE(anim.PlayPopInAnimation(7, 1));
    EXPECT_EQ(anim.frameCounter, 2);
    EXPECT_TRUE(anim.PlayPopInAnimation(7, 1));
}

TEST(PopInAnimation, TheWindowFadesInOnItsOwnTimerAndEndsOpaque) {
    popuptest::PopupFolder folder;
    CPopTipWnd window;
    ASSERT_NE(window.Create(nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 200, 36), nullptr);
    PopInAnimation anim(&window.GetPaintManager());
    ASSERT_TRUE(anim.PlayPopInAnimation(7, 1));
    const HWND hwnd = window.GetHWND();
    EXPECT_TRUE(HasTimer(hwnd, PopInAnimation::kTimerId));
    std::vector<double> seen{GetWindowOpacity(hwnd)};
    // A foreign timer id must be refused, so that the window can handle its other timers.
    EXPECT_FALSE(anim.HandleTimer(PopInAnimation::kTimerId + 1));   // someone else's timer
    while (anim.IsRunning()) {
        ASSERT_TRUE(anim.HandleTimer(PopInAnimation::kTimerId));
        seen.push_back(GetWindowOpacity(hwnd));
    }
    // One opacity was read before the first timer call and 30 calls follow, which makes 31.
    ASSERT_EQ(seen.size(), 31u);
    EXPECT_NEAR(seen.front(), 1.0 / 30, 1e-9);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_FALSE(HasTimer(hwnd, PopInAnimation::kTimerId));
    DestroyWindow(hwnd);
}

} // namespace
