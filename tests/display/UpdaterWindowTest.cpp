// A running updater is brought forward by its window, found on the desktop
// among other programs' windows by class and title.
#include "support/TestHarness.h"
#include "support/XTestDriver.h"

#include "platform/Process.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"
#include "preferences/AutoUpdate.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::TestDisplay;
using testsupport::XUser;
using testsupport::XWindow;

// The test has two clients on one display: user, which makes the windows of other programs, and
// system, through which LaunchAutoUpdate looks for them. So each window it finds here belongs to a
// foreign client, as a real updater's would.
class UpdaterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.Ok()) << display.Error();
        user = std::make_unique<XUser>(display.Name());
        ASSERT_TRUE(user->Ok());
        system = platform::OpenX11WindowSystem(display.Name().c_str());
        ASSERT_TRUE(system);
        platform::SetWindowSystem(system.get());
    }
    // The global pointer is cleared before the window system it points to is destroyed.
    void TearDown() override {
        platform::SetWindowSystem(nullptr);
        system.reset();
    }

    TestDisplay display;
    std::unique_ptr<XUser> user;
    std::unique_ptr<platform::WindowSystem> system;
    testsupport::TempProgramFolder folder{false};
};

TEST_F(UpdaterWindowTest, ARunningUpdatersMinimisedWindowIsShownAndNoSecondOneStarts) {
    platform::RecordingProcesses processes;
    // Only the name has to match for the updater to count as running; the number is an arbitrary
    // process id.
    processes.AddRunning(kUpdaterName, 4242);
    // Near misses first: another class, another title, a different case.
    const XWindow otherClass = user->CreateWindow("AutoUpdate", "Other", "AutoUpdate", false);
    const XWindow otherTitle = user->CreateWindow("CZelMainWnd", "CZelMainWnd", "AutoUpdate 2", false);
    const XWindow lowerTitle = user->CreateWindow("CZelMainWnd", "CZelMainWnd", "autoupdate", false);
    const XWindow updater = user->CreateWindow("AutoUpdate", "CZelMainWnd", "AutoUpdate", true);
    // Seen on screen once before it is unmapped. Otherwise the wait for "not viewable" below could
    // pass before the window was ever mapped.
    ASSERT_TRUE(user->WaitUntil([&] { return user->Viewable(updater); }, 5000));
    user->Unmap(updater);
    ASSERT_TRUE(user->WaitUntil([&] { return !user->Viewable(updater); }, 5000));

    LaunchAutoUpdate();
    EXPECT_TRUE(user->WaitUntil([&] { return user->Viewable(updater); }, 5000));
    // A round trip first, so the three checks below see the server's present state.
    user->Sync();
    for (const XWindow w : {otherClass, otherTitle, lowerTitle}) EXPECT_FALSE(user->Viewable(w));
    EXPECT_TRUE(processes.Calls().empty());
}

TEST_F(UpdaterWindowTest, WithoutItsWindowNothingHappensAndWithoutTheProcessTheUpdaterStarts) {
    platform::RecordingProcesses processes;
    processes.AddRunning(kUpdaterName, 4242);
    // The process is listed but has no window on this display: there is nothing to show, and a
    // second start must not happen either.
    LaunchAutoUpdate();
    EXPECT_TRUE(processes.Calls().empty());

    // A process whose name differs only in case is not the updater.
    platform::RecordingProcesses others;
    others.AddRunning("autoupdate", 4243);
    LaunchAutoUpdate();
    const auto calls = others.Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The program is started by its full path inside the program folder, without arguments.
    EXPECT_EQ(calls[0].program, (folder / "AutoUpdate" / "AutoUpdate").string());
    EXPECT_TRUE(calls[0].args.empty());
}

} // namespace
