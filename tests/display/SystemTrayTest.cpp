// The real program with an X system tray of the test's own (no StatusNotifier
// watcher: the program gets no session bus): the icon docks and is drawn, the
// close button hides the window into it, a left click brings it back, a right
// click opens the tray menu at the pointer; without a tray the close button
// only minimises, and a tray that starts or ends later is followed.
#include "support/ProgramOnDisplay.h"
#include "support/TestSystemTray.h"

#include <gtest/gtest.h>


namespace {

using testsupport::ProgramRun;
using testsupport::TestDisplay;
using testsupport::TestSystemTray;
using testsupport::XUser;
using testsupport::XWindow;

constexpr int kTrayX = 1240, kTrayY = 770, kTraySize = 24;   // bottom right of the 1280 x 800 screen

using Box = testsupport::ControlBox;
using testsupport::LayoutOf;

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class SystemTray : public testsupport::ProgramOnDisplay {
protected:
    void SetUp() override {
        PrepareDisplayAndFolder();
        // The close button acts at once: hide to the tray.
        const std::string ini = testsupport::ReadFile(folder / "res/Set.ini");
        std::string changed = ini;
        const std::size_t at = changed.find("Remind=1");
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, 8, "Remind=0");
        testsupport::WriteFile(folder / "res/Set.ini", changed);
    }
    void Start() { StartProgram(); }

    // The close button, then a step the program handles after it, so whatever
    // the close did to the window has been done.
    void PressClose() {
        PointAt(main, kMainClass, "btn_close");
        const std::size_t mark = run->TraceLines().size();
        user->Click();
        ASSERT_NE(0u, run->WaitForTrace("notify click btn_close", kStepMs, mark));
    }
    void ClickIcon(unsigned button) {
        user->MoveTo(kTrayX + kTraySize / 2, kTrayY + kTraySize / 2);
        user->Click(button);
    }
};

TEST_F(SystemTray, TheIconDocksHidesTheWindowAndBringsItBackAndItsMenuOpensAtThePointer) {
    TestSystemTray tray(display.Name(), kTrayX, kTrayY, kTraySize);
    ASSERT_TRUE(tray.Ok());
    ASSERT_NO_FATAL_FAILURE(Start());
    const XWindow icon = tray.WaitForDock(kStepMs);
    ASSERT_NE(0u, icon) << run->Output();
    EXPECT_EQ(user->TextProperty(icon, "_NET_WM_NAME"), user->TextProperty(main, "_NET_WM_NAME"));

    ASSERT_NO_FATAL_FAILURE(PressClose());
    ASSERT_TRUE(user->WaitUntil([&] { return !user->Viewable(main); }, kStepMs)) << run->Output();
    ClickIcon(1);
    ASSERT_TRUE(user->WaitUntil([&] { return user->Viewable(main); }, kStepMs)) << run->Output();
    // Drawn by now: the icon's middle is not the tray's background.
    EXPECT_TRUE(user->WaitUntil(
        [&] { return (user->PixelAt(icon, kTraySize / 2, kTraySize / 2) & 0xFFFFFF) != TestSystemTray::kBackground; },
        kStepMs));

    // Hidden again, the right click: the program's menu, kept on the screen
    // beside the pointer in the corner.
    ASSERT_NO_FATAL_FAILURE(PressClose());
    ASSERT_TRUE(user->WaitUntil([&] { return !user->Viewable(main); }, kStepMs));
    std::size_t mark = run->TraceLines().size();
    ClickIcon(3);
    ASSERT_NE(0u, run->WaitForTrace("first frame MenuWnd", kStepMs, mark)) << run->Output();
    const XWindow menu = user->WaitForWindow([&](XWindow w) { return w != main && user->WmClass(w) == "periconf/periconf"; },
                                             kStepMs);
    ASSERT_NE(0u, menu);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(user->Geometry(menu, x, y, w, h));
    EXPECT_EQ(x + w, 1280);   // pushed left off the screen's edge
    EXPECT_LE(y + h, 800);
    EXPECT_LE(y, kTrayY + kTraySize / 2 - 50);
    PointAt(menu, "MenuWnd", "exit");
    user->Click();
    EXPECT_EQ(0, run->WaitForExit(kStepMs)) << run->Output();
}

TEST_F(SystemTray, WithoutATrayCloseMinimisesAndATrayThatComesOrGoesIsFollowed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(PressClose());
    PointAt(main, kMainClass, "btn_kb");   // handled after the close
    EXPECT_TRUE(user->Viewable(main));     // not hidden where nothing could bring it back
    EXPECT_EQ(1, Count(run->Output(), "no tray")) << run->Output();

    // A panel starts: the icon docks there, and closing hides into it.
    {
        TestSystemTray tray(display.Name(), kTrayX, kTrayY, kTraySize);
        ASSERT_TRUE(tray.Ok());
        ASSERT_NE(0u, tray.WaitForDock(kStepMs)) << run->Output();
        ASSERT_NO_FATAL_FAILURE(PressClose());
        ASSERT_TRUE(user->WaitUntil([&] { return !user->Viewable(main); }, kStepMs));
        ClickIcon(1);
        ASSERT_TRUE(user->WaitUntil([&] { return user->Viewable(main); }, kStepMs));
        tray.End();
    }
    // The panel is gone: no stray icon window is left on the screen, and the
    // close button minimises again.
    EXPECT_TRUE(user->WaitUntil(
        [&] {
            for (XWindow w : user->TopLevels()) {
                int x, y, width, height;
                if (user->Viewable(w) && user->Geometry(w, x, y, width, height) && width == kTraySize &&
                    height == kTraySize)
                    return false;
            }
            return true;
        },
        kStepMs));
    ASSERT_NO_FATAL_FAILURE(PressClose());
    PointAt(main, kMainClass, "btn_kb");
    EXPECT_TRUE(user->Viewable(main));
    user->SendCloseRequest(main);
    EXPECT_EQ(0, run->WaitForExit(kStepMs)) << run->Output();
    EXPECT_EQ(1, Count(run->Output(), "no tray")) << run->Output();
}

} // namespace
