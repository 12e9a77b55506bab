// The installed program: `cmake --install` of this build into a temporary
// prefix, the desktop files checked by the desktop's own validators, and the
// installed executable started twice on the X server with emulated devices and
// a fresh data home, as a user would after installing and after an upgrade.
#include "platform/Process.h"
#include "support/TestHarness.h"
#include "support/XTestDriver.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;
using testsupport::ReadFile;
using testsupport::TestDisplay;
using testsupport::WriteFile;
using testsupport::XUser;
using testsupport::XWindow;

constexpr int kStartMs = 60000;   // generous: the sanitizer build starts slowly
constexpr int kStepMs = 20000;
const std::string kAppId = PERICONF_APP_ID;

std::string Describe(const platform::ProcessResult& r) {
    return r.error + "\n" + r.output;
}

// Starts the installed program, waits until its start-up is over and ends it
// through the window manager's close button. Its output, or "" when all went well.
std::string RunInstalled(const fs::path& prefix, const TestDisplay& display) {
    XUser user(display.Name());
    if (!user.Ok()) return "no connection to the display";
    ProgramRun run(prefix / "bin", display.Name());
    if (!run.Started()) return "not started";
    if (!run.WaitForTrace("first frame PeriConfMainWindow", kStartMs) ||
        !run.WaitForTrace("first frame PopTipWnd", kStartMs)) {
        return "no main window:\n" + run.Output();
    }
    if (const std::size_t shown = run.WaitForTrace("shown tranWnd", 0)) {
        if (!run.WaitForTrace("hidden tranWnd", kStartMs, shown)) return "the start-up write did not end:\n" + run.Output();
    }
    const XWindow main = user.WaitForWindow(
        [&](XWindow w) {
            int x, y, width, height;
            return user.WmClass(w) == "periconf/periconf" && user.Geometry(w, x, y, width, height) && width == 990;
        },
        kStepMs);
    if (!main) return "no window of class periconf:\n" + run.Output();
    user.SendCloseRequest(main);
    if (run.WaitForExit(kStepMs) != 0) return "did not end with 0:\n" + run.Output();
    return "";
}

TEST(Install, TheInstalledProgramMakesAndKeepsTheUsersFolder) {
    TestDisplay display;
    ASSERT_TRUE(display.Ok()) << display.Error();
    testsupport::TempDir root;
    const fs::path prefix = root / "prefix";
    const auto install = platform::RunProgram(PERICONF_CMAKE_COMMAND, {"--install", PERICONF_BINARY_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.exitCode, 0) << Describe(install);

    const fs::path shipped = prefix / "share/periconf";
    for (const fs::path& rel : {fs::path("bin/periconf"), fs::path("share/periconf/res/Set.ini"),
                               fs::path("share/periconf/res_black/MainWnd.xml"), fs::path("share/periconf/res_white/MainWnd.xml"),
                               fs::path("lib/udev/rules.d/70-periconf.rules"),
                               fs::path("share/applications") / (kAppId + ".desktop"),
                               fs::path("share/metainfo") / (kAppId + ".metainfo.xml"),
                               fs::path("share/icons/hicolor/256x256/apps") / (kAppId + ".png"),
                               fs::path("share/icons/hicolor/scalable/apps") / (kAppId + ".svg")}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / rel)) << rel;
    }
    const auto desktop = platform::RunProgram("desktop-file-validate", {(prefix / "share/applications" / (kAppId + ".desktop")).string()});
    EXPECT_EQ(desktop.exitCode, 0) << Describe(desktop);
    EXPECT_EQ(desktop.output, "");   // warnings and hints count too
    const auto metainfo = platform::RunProgram(
        "appstreamcli", {"validate", "--no-net", "--strict", (prefix / "share/metainfo" / (kAppId + ".metainfo.xml")).string()});
    EXPECT_EQ(metainfo.exitCode, 0) << Describe(metainfo);

    // First start: the folder is made from the shipped files.
    const fs::path user = prefix / "home/.local/share/periconf";
    ASSERT_FALSE(fs::exists(user));
    ASSERT_EQ(RunInstalled(prefix, display), "");
    EXPECT_NE(ReadFile(user / "res/Set.ini").find("[Init]"), std::string::npos);
    EXPECT_EQ(ReadFile(user / "res_black/MainWnd.xml"), ReadFile(shipped / "res_black/MainWnd.xml"));
    EXPECT_FALSE(fs::exists(prefix / "bin/res"));

    // An upgrade ships a new file and a new version file; the user had changed a
    // setting of their own meanwhile.
    WriteFile(shipped / "res/Language/lan_xx.ini", "[OthersUI]\r\n");
    WriteFile(shipped / "Version/LocalVersion.json", "{\"LocalVersion\": {\"CurVersion\": \"9.9.9\", \"SeverCenterURL\": \"\"}}");
    const std::string mine = ReadFile(user / "res/Set.ini") + "; the user's own line\r\n";
    WriteFile(user / "res/Set.ini", mine);

    ASSERT_EQ(RunInstalled(prefix, display), "");
    EXPECT_NE(ReadFile(user / "res/Set.ini").find("; the user's own line"), std::string::npos);
    EXPECT_EQ(ReadFile(user / "res/Language/lan_xx.ini"), "[OthersUI]\r\n");
    EXPECT_NE(ReadFile(user / "Version/LocalVersion.json").find("9.9.9"), std::string::npos);
}

} // namespace
