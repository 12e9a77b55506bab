#include "shell/PopTipWnd.h"

#include "shell/PopupTestSupport.h"
#include "support/UiDriver.h"

#include <gtest/gtest.h>

namespace {

TEST(PopTipWnd, ShowsItsTextAndHidesWhenThePointerEntersIt) {
    popuptest::PopupFolder folder;
    popuptest::Owner owner;
    CPopTipWnd tip;   // the main window's: lives as long as its owner
    HWND h = tip.Create(owner.hwnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 800, 572);
    ASSERT_NE(h, nullptr);
    CPaintManagerUI& pm = tip.GetPaintManager();

    const int repaints = pm.InvalidateCount();
    tip.SetTipText(L"Volume Up");
    EXPECT_EQ(pm.FindControl(L"displaytext")->GetText(), L"Volume Up");
    EXPECT_GT(pm.InvalidateCount(), repaints);

    // Other messages leave it shown; the pointer's arrival hides it.
    SendMessage(h, WM_LBUTTONDOWN, 1, MakeLParam(5, 5));
    SendMessage(h, WM_LBUTTONUP, 0, MakeLParam(5, 5));
    EXPECT_TRUE(IsWindowVisible(h));
    testsupport::UiDriver(pm).MoveTo(POINT{5, 5});
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_TRUE(IsWindow(h));
}

} // namespace
