#pragma once
// A fixture for the real program on the test's X server: a program folder of
// its own, a user at the server, and the start-up waited for the way a person
// waits for it (the main window drawn, the tip shown, the start-up write's
// overlay come and gone).
#include "support/TestHarness.h"
#include "support/XTestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class ProgramOnDisplay : public ::testing::Test {
protected:
    static constexpr int kStartMs = 60000;   // generous: the sanitizer build starts slowly
    static constexpr int kStepMs = 20000;
    static constexpr const char* kMainClass = "PeriConfMainWindow";

    // The display, the user and a fresh program folder.
    void PrepareDisplayAndFolder() {
        ASSERT_TRUE(display.Ok()) << display.Error();
        user = std::make_unique<XUser>(display.Name());
        ASSERT_TRUE(user->Ok());
        folder = MakeProgramFolder(temp.Path());
    }

    // Starts the program and waits until it is ready for a user.
    void StartProgram() {
        run = std::make_unique<ProgramRun>(folder, display.Name());
        ASSERT_TRUE(run->Started());
        ASSERT_NE(0u, run->WaitForTrace(std::string("first frame ") + kMainClass, kStartMs)) << run->Output();
        main = user->WaitForWindow(
            [&](XWindow w) {
                int x, y, width, height;
                return user->WmClass(w) == "periconf/periconf" && user->Geometry(w, x, y, width, height) &&
                       width == 990 && height == 690;
            },
            kStepMs);
        ASSERT_NE(0u, main);
        ASSERT_NE(0u, run->WaitForTrace("first frame PopTipWnd", kStartMs)) << run->Output();
        // The start-up write may begin after the tip window is drawn: waited for, not looked for.
        const std::size_t shown = run->WaitForTrace("shown tranWnd", kStartMs);
        ASSERT_NE(0u, shown) << TraceEvents();
        ASSERT_NE(0u, run->WaitForTrace("hidden tranWnd", kStartMs, shown)) << run->Output();
    }

    // Moves the pointer to the centre of a control of a window and waits until
    // the program has seen it there.
    void PointAt(XWindow window, const std::string& windowClass, const std::string& control) {
        const ControlBox box = LayoutOf(*run, windowClass, control);
        ASSERT_TRUE(box.found) << control;
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(user->Geometry(window, x, y, w, h));
        user->MoveTo(x + (box.left + box.right) / 2, y + (box.top + box.bottom) / 2);
        ASSERT_NE(0u, run->WaitForTrace("hot " + control, kStepMs)) << control << "\n" << TraceEvents();
    }

    // The trace without its layout lines, for failure messages.
    std::string TraceEvents() {
        std::string out;
        if (!run) return out;
        for (const std::string& line : run->TraceLines()) {
            if (line.rfind("layout ", 0) != 0) out += line + "\n";
        }
        return out;
    }

    TempDir temp;
    std::filesystem::path folder;
    TestDisplay display;
    std::unique_ptr<XUser> user;
    std::unique_ptr<ProgramRun> run;
    XWindow main = 0;
};

} // namespace testsupport
