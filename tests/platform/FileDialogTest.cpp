// The default file dialog: the portal's file chooser on a private session bus,
// zenity and kdialog through the recording process fake, and the user told
// when there is nothing to ask.
#include "platform/DesktopFileDialog.h"
#include "platform/DesktopSettings.h"
#include "platform/FileDialog.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "support/FakeFileChooser.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace {

using platform::FileDialogRequest;
using platform::ProcessResult;
using platform::RecordingProcesses;
using testsupport::FakeFileChooser;
using testsupport::ScopedEnv;
namespace fd = platform::filedialog;

// An open request with title, filter and start folder all set, so the tests can look for each of
// them in the portal call or the tool arguments.
FileDialogRequest MouseImport() {
    FileDialogRequest r;
    r.title = L"Import";
    r.filters = {{L"Config Flie(*.Mouse.Config)", L"*.Mouse.Config"}};
    r.initialFolder = L"/tmp/start";
    return r;
}

// Title and start folder are left empty on purpose of the expectations below: no --title argument,
// an empty portal folder, and a tool start in the home folder.
FileDialogRequest KeyboardExport() {
    FileDialogRequest r;
    r.save = true;
    r.filters = {{L"Config Flie(*.KB.Config)", L"*.KB.Config"}};
    r.defaultName = L"Board.KB.Config";
    r.defaultExtension = L"KB.Config";
    return r;
}

// A private bus in DBUS_SESSION_BUS_ADDRESS, so nothing reaches the machine's.
class PortalTest : public ::testing::Test {
protected:
    // The bus is already running here, as a member; a failed ASSERT in SetUp keeps the test body
    // from running without it.
    void SetUp() override { ASSERT_TRUE(bus.Ok()) << bus.Error(); }
    testsupport::PrivateSessionBus bus;
    // Must stay below bus, since members are initialised in order and this one reads the bus
    // address.
    ScopedEnv address{"DBUS_SESSION_BUS_ADDRESS", bus.Address()};
    // No desktop tool may run, whatever the machine has installed.
    RecordingProcesses processes;
};

TEST_F(PortalTest, AnOpenCarriesTitleFiltersAndFolderAndAnswersTheDecodedPath) {
    FakeFileChooser portal(bus);
    ASSERT_TRUE(portal.Ok());
    // Response 0 means success in the portal protocol. %20 becomes a space and %25 a percent sign,
    // and the result is not decoded a second time.
    portal.Queue({0, {"file:///tmp/My%20Files/a%25b.Mouse.Config"}});

    const platform::FileDialogResult result = platform::ShowFileDialog(MouseImport());
    EXPECT_TRUE(result.chosen);
    EXPECT_EQ(result.path, L"/tmp/My Files/a%b.Mouse.Config");

    const auto requests = portal.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeFileChooser::Request& r = requests[0];
    EXPECT_EQ(r.method, "OpenFile");
    EXPECT_EQ(r.title, "Import");
    EXPECT_FALSE(r.token.empty());
    // The token becomes the last element of a D-Bus object path, where just letters, digits and
    // the underscore are allowed.
    EXPECT_EQ(r.token.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos);
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].name, "Config Flie(*.Mouse.Config)");
    ASSERT_EQ(r.filters[0].patterns.size(), 1u);
    // Type 0 marks a glob pattern; the portal uses 1 for MIME types.
    EXPECT_EQ(r.filters[0].patterns[0], (std::pair<std::uint32_t, std::string>{0, "*.Mouse.Config"}));
    EXPECT_EQ(r.currentFilter.name, "Config Flie(*.Mouse.Config)");
    EXPECT_EQ(r.currentFolder, "/tmp/start");
    // The option is sent and says false, so the request states outright that a single file is
    // wanted.
    EXPECT_TRUE(r.hasMultiple);
    EXPECT_FALSE(r.multiple);
    EXPECT_TRUE(processes.Calls().empty());
}

TEST_F(PortalTest, ASaveProposesTheNameAndANameWithoutExtensionGetsTheDefaultOne) {
    FakeFileChooser portal(bus);
    ASSERT_TRUE(portal.Ok());
    // The two answers are used in order: the first has no extension and gets .KB.Config, the
    // second keeps its .json.
    portal.Queue({0, {"file:///tmp/out/mine"}});
    portal.Queue({0, {"file:///tmp/out/mine.json"}});

    EXPECT_EQ(platform::ShowFileDialog(KeyboardExport()).path, L"/tmp/out/mine.KB.Config");
    EXPECT_EQ(platform::ShowFileDialog(KeyboardExport()).path, L"/tmp/out/mine.json");
    const auto requests = portal.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "SaveFile");
    EXPECT_EQ(requests[0].currentName, "Board.KB.Config");
    EXPECT_TRUE(requests[0].currentFolder.empty());
    // The option for several files belongs to opening and is not sent with a save.
    EXPECT_FALSE(requests[0].hasMultiple);
    // A token of its own for each call keeps the answers of two dialogs apart.
    EXPECT_NE(requests[0].token, requests[1].token);
}

TEST_F(PortalTest, CancelsFailuresAndAnswersThatAreNoLocalFileChooseNothing) {
    FakeFileChooser portal(bus);
    ASSERT_TRUE(portal.Ok());
    const std::vector<FakeFileChooser::Reply> replies{
        {1, {}},                                   // the user cancelled
        {2, {"file:///tmp/a.Mouse.Config"}},       // ended another way
        {0, {}},                                   // no file in the answer
        {0, {"trash:///a.Mouse.Config"}},          // not a file URI
        {0, {"file://elsewhere/tmp/a.Mouse.Config"}},
        {0, {"file:///tmp/a%2"}},                  // a cut escape
        {0, {"file:///tmp/a%00b"}},                // a NUL in the name
    };
    int notices = 0;
    // Counts the notices, so that a fall back to telling the user would show even though the
    // dialog result looks the same.
    platform::SetNoFileDialogNotice([&](HWND) { ++notices; });
    for (const auto& reply : replies) {
        portal.Queue(reply);
        const platform::FileDialogResult result = platform::ShowFileDialog(MouseImport());
        EXPECT_FALSE(result.chosen) << reply.response;
        EXPECT_TRUE(result.path.empty());
    }
    // The notice refers to a local variable and has to be removed before the test ends.
    platform::SetNoFileDialogNotice({});
    // Shows that all the replies were really asked for, and that no case gave up before reaching
    // the portal.
    EXPECT_EQ(portal.Requests().size(), replies.size());
    // The dialog was shown each time: no other tool is tried, nobody is told.
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(processes.Calls().empty());
}

TEST_F(PortalTest, AnAnswerSentByAnotherClientOfTheBusIsIgnored) {
    FakeFileChooser portal(bus);
    ASSERT_TRUE(portal.Ok());
    // The impostor's answer names a valid file, so accepting it would turn the first call, which
    // the portal cancels, into a choice. In the second call it would give the wrong path.
    portal.SetImpostorAnswer({0, {"file:///tmp/planted.Mouse.Config"}});
    portal.Queue({1, {}});
    portal.Queue({0, {"file:///tmp/chosen.Mouse.Config"}});

    EXPECT_FALSE(platform::ShowFileDialog(MouseImport()).chosen);
    EXPECT_EQ(platform::ShowFileDialog(MouseImport()).path, L"/tmp/chosen.Mouse.Config");
}

// A window that records whether it took a message, and whether it was enabled then.
class ProbeWindow : public IMessageHandler {
public:
    // 0x0400 is WM_USER, where the range for an application's own messages starts, so the probe
    // can't be mistaken for a system message.
    static constexpr UINT kProbe = 0x0400 + 77;
    ProbeWindow() : hwnd(CreatePlatformWindow(this, L"Probe", L"Probe")) {}
    ~ProbeWindow() override { DestroyWindow(hwnd); }
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM) override {
        if (msg == kProbe) {
            // The fields are also read by the portal's callback, which waits for them while the
            // window's thread handles messages.
            std::lock_guard<std::mutex> l(mutex);
            handled = true;
            // The enabled state is taken at the moment of handling, because the owner is enabled
            // again by the time the dialog call returns.
            enabledThen = IsWindowEnabled(hwnd);
            changed.notify_all();
        }
        return 0;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool handled = false;
    // Starts as true, so the test finds false only if the probe was handled while the window was
    // disabled.
    bool enabledThen = true;
    // Declared last, so the mutex and the flags exist before the window is created and can deliver
    // messages to this object.
    HWND hwnd;
};

// A portal and a window of the test's thread that owns the dialog.
class PortalOwnerTest : public PortalTest {
protected:
    void SetUp() override {
        // Checks the bus before the portal that depends on it.
        PortalTest::SetUp();
        ASSERT_TRUE(portal.Ok());
        ASSERT_NE(owner, nullptr);
    }
    FakeFileChooser portal{bus};
    ProbeWindow probe;
    // Copies the handle, so it has to be declared after probe.
    HWND owner = probe.hwnd;
};

TEST_F(PortalOwnerTest, TheOwnerTakesNoInputButItsLoopRunsWhileTheDialogIsOpen) {
    // The portal answers only once the owner's thread has handled a message.
    portal.SetBeforeAnswer([&] {
        // Posted and not sent, so it is handled only if the owner's loop runs while the dialog is
        // open. If it did not, the wait would end after ten seconds with handled still false.
        PostMessage(owner, ProbeWindow::kProbe);
        std::unique_lock<std::mutex> l(probe.mutex);
        // The predicate covers a message that was handled before the wait began, and wake-ups
        // without a cause.
        probe.changed.wait_for(l, std::chrono::seconds(10), [&] { return probe.handled; });
    });
    portal.Queue({0, {"file:///tmp/a.Mouse.Config"}});

    FileDialogRequest request = MouseImport();
    request.owner = owner;
    const platform::FileDialogResult result = platform::ShowFileDialog(request);
    EXPECT_TRUE(result.chosen);
    {
        std::lock_guard<std::mutex> l(probe.mutex);
        EXPECT_TRUE(probe.handled);
        EXPECT_FALSE(probe.enabledThen);
    }
    // The owner must get its input back once the dialog has ended.
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(PortalOwnerTest, AQuitWhileTheDialogIsOpenEndsItAndIsKeptForTheOuterLoop) {
    // The quit comes through the owner's own loop; the portal never answers.
    portal.SetBeforeAnswer([&] { RunOnWindowThread(owner, [] { PostQuitMessage(3); }); });
    // With a silent portal, the quit is what has to end the dialog call.
    FakeFileChooser::Reply never;
    never.silent = true;
    portal.Queue(never);
    FileDialogRequest request = MouseImport();
    request.owner = owner;
    EXPECT_FALSE(platform::ShowFileDialog(request).chosen);
    int code = 0;
    // The dialog's own loop took notice of the quit but must leave it posted with its code 3, or
    // the outer loop would go on running.
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_EQ(code, 3);
    // Clears the quit so that it doesn't reach the tests that follow.
    ResetQuit();
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// The bus runs but no FakeFileChooser is created on it, so the portal call finds no one to answer
// and the desktop tools come next.
TEST_F(PortalTest, WithoutAPortalZenityOrKdialogAskAndWithoutEitherTheUserIsTold) {
    struct Case {
        const char* desktop;
        std::vector<const char*> installed;
        const char* expectProgram;   // nullptr: nothing runs
    };
    // With both tools installed the desktop decides: zenity on GNOME, kdialog on KDE. With one
    // installed, that one is used.
    const std::vector<Case> cases{
        {"GNOME", {"zenity", "kdialog"}, "/usr/bin/zenity"},
        {"KDE", {"zenity", "kdialog"}, "/usr/bin/kdialog"},
        {"XFCE", {"kdialog"}, "/usr/bin/kdialog"},
        {"GNOME", {}, nullptr},
    };
    for (const Case& c : cases) {
        // A new recorder per case, so installed programs, queued results and calls don't carry
        // over.
        RecordingProcesses recording;
        for (const char* name : c.installed) recording.AddProgram(name, std::string("/usr/bin/") + name);
        ProcessResult answered;
        answered.started = true;
        answered.exitCode = 0;
        // The tool ends its answer with a newline. It must be gone before the extension is added,
        // giving /home/u/new.KB.Config.
        answered.output = "/home/u/new\n";
        recording.QueueResult(answered);
        ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        std::vector<HWND> told;
        platform::SetNoFileDialogNotice([&](HWND owner) { told.push_back(owner); });
        const platform::FileDialogResult result = platform::ShowFileDialog(KeyboardExport());
        // Removed before told goes out of scope, since the notice holds a reference to it.
        platform::SetNoFileDialogNotice({});

        const auto calls = recording.Calls();
        if (c.expectProgram) {
            ASSERT_EQ(calls.size(), 1u) << c.desktop;
            EXPECT_EQ(calls[0].program, c.expectProgram);
            EXPECT_TRUE(calls[0].waited);
            EXPECT_EQ(result.path, L"/home/u/new.KB.Config");
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_FALSE(result.chosen);
            // The user is told once, and the result is the same as after a cancel.
            EXPECT_EQ(told.size(), 1u);
        }
    }
}

TEST(FileDialogTest, NoSessionBusAtAllFallsBackToTheTools) {
    // Nothing listens at this path, so the connection itself fails. In the portal tests the bus
    // can be reached and at most the portal is absent.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/periconf-test-bus");
    RecordingProcesses recording;
    recording.AddProgram("zenity", "/usr/bin/zenity");
    ProcessResult cancelled;
    cancelled.started = true;
    // Exit code 1 is a cancel: the tool did run, so the result is not chosen, and the single
    // recorded call shows that zenity was asked.
    cancelled.exitCode = 1;
    recording.QueueResult(cancelled);
    EXPECT_FALSE(platform::ShowFileDialog(MouseImport()).chosen);
    EXPECT_EQ(recording.Calls().size(), 1u);
}

TEST(FileDialogTest, ToolArgumentsCarryEveryValueInItsOwnArgument) {
    FileDialogRequest open = MouseImport();
    // The name contains the character that both tools use as a separator, and the patterns are
    // separated by a semicolon, which has to become a space.
    open.filters.push_back({L"Both | all", L"*.Mouse.Config; *.json"});
    // The slash added to /tmp/start marks it as a folder to open in. The | in the filter name
    // turns into /, because zenity splits name and patterns at the first.
    EXPECT_EQ(fd::ZenityArguments(open, "/home/u"),
              (std::vector<std::string>{"--file-selection", "--title=Import", "--filename=/tmp/start/",
                                        "--file-filter=Config Flie(*.Mouse.Config) | *.Mouse.Config",
                                        "--file-filter=Both / all | *.Mouse.Config *.json"}));
    // kdialog wants the patterns before the name and one filter per line. The | in the name
    // becomes a space, which leaves three spaces in a row.
    EXPECT_EQ(fd::KdialogArguments(open, "/home/u"),
              (std::vector<std::string>{"--title", "Import", "--getopenfilename", "/tmp/start/",
                                        "*.Mouse.Config|Config Flie(*.Mouse.Config)\n*.Mouse.Config *.json|Both   all"}));

    // A save starts at home with the proposed name; an overwrite is confirmed.
    const FileDialogRequest save = KeyboardExport();
    // With no start folder in the request, the home folder passed as second argument is used. The
    // request has no title, so --title is left out.
    EXPECT_EQ(fd::ZenityArguments(save, "/home/u"),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/home/u/Board.KB.Config",
                                        "--file-filter=Config Flie(*.KB.Config) | *.KB.Config"}));
    EXPECT_EQ(fd::KdialogArguments(save, "/home/u"),
              (std::vector<std::string>{"--getsavefilename", "/home/u/Board.KB.Config", "*.KB.Config|Config Flie(*.KB.Config)"}));
    // A name that looks like an option stays the value of --filename.
    FileDialogRequest odd = save;
    odd.defaultName = L"--help";
    // Element 3 follows --file-selection, --save and --confirm-overwrite. With an empty home the
    // name stands alone, which is where a leading dash could be taken for an option.
    EXPECT_EQ(fd::ZenityArguments(odd, "")[3], "--filename=--help");
    // A device name with a '/' stays one name in the start folder.
    odd.defaultName = L"Pro/2.Mouse.Config";
    // Element 1 is the path after --getsavefilename. The slash becomes an underscore, or Pro would
    // be read as a folder.
    EXPECT_EQ(fd::KdialogArguments(odd, "/home/u")[1], "/home/u/Pro_2.Mouse.Config");
}

// ReadChooserAnswer separates a tool that never started, which is Unavailable, from one that ran
// without a usable answer, which is Cancelled.
TEST(FileDialogTest, ToolAnswersAreOneAbsolutePath) {
    struct Case {
        bool started;
        int exitCode;
        const char* output;
        fd::Outcome outcome;
        const wchar_t* path;
    };
    // A non-zero exit code wins over a printed path. With exit code 0 just the final newline is
    // removed, so a space at the end of a name survives, while relative paths and two-line answers
    // are turned down.
    const std::vector<Case> cases{
        {false, -1, "", fd::Outcome::Unavailable, L""},
        {true, 0, "/home/u/a b.KB.Config\n", fd::Outcome::Chosen, L"/home/u/a b.KB.Config"},
        {true, 0, "/home/u/trailing \n", fd::Outcome::Chosen, L"/home/u/trailing "},
        {true, 0, "/home/u/\xc3\xa9t\xc3\xa9.KB.Config\n", fd::Outcome::Chosen, L"/home/u/\u00e9t\u00e9.KB.Config"},
        {true, 1, "", fd::Outcome::Cancelled, L""},
        {true, 5, "/home/u/a\n", fd::Outcome::Cancelled, L""},
        {true, 0, "", fd::Outcome::Cancelled, L""},
        {true, 0, "\n", fd::Outcome::Cancelled, L""},
        {true, 0, "relative/a\n", fd::Outcome::Cancelled, L""},
        {true, 0, "/a\n/b\n", fd::Outcome::Cancelled, L""},
    };
    for (const Case& c : cases) {
        ProcessResult r;
        r.started = c.started;
        r.exitCode = c.exitCode;
        r.output = c.output;
        const fd::Answer a = fd::ReadChooserAnswer(r);
        EXPECT_EQ(a.outcome, c.outcome) << c.output;
        EXPECT_EQ(a.path, c.path) << c.output;
    }
}

TEST(FileDialogTest, FileUrisBecomeLocalPaths) {
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    // The scheme may be in capitals and the host may be empty or localhost. Escapes turn into raw
    // bytes, so %C3%A9 gives the two UTF-8 bytes of one letter and %2F a slash. Bad or cut
    // escapes, a NUL, a query and other hosts or schemes give no path.
    const std::vector<Case> cases{
        {"file:///home/u/a.KB.Config", "/home/u/a.KB.Config"},
        {"FILE:///home/u/a", "/home/u/a"},
        {"file://localhost/home/u/a", "/home/u/a"},
        {"file:///home/u/My%20Files/%C3%A9%2Fx", "/home/u/My Files/\xc3\xa9/x"},
        {"file:///a%zz", std::nullopt},
        {"file:///a%4", std::nullopt},
        {"file:///a%00", std::nullopt},
        {"file:///a?query", std::nullopt},
        {"file://host/a", std::nullopt},
        {"file:a", std::nullopt},
        {"smb://host/a", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fd::FileUriToPath(c.uri), c.path) << c.uri;
}

TEST(FileDialogTest, TheDefaultExtensionGoesOnlyOnANameWithoutOne) {
    struct Case {
        const wchar_t* path;
        const wchar_t* extension;
        const wchar_t* expected;
    };
    // Just the file name is examined: the dot in the folder a.b does not count, nor does the
    // leading dot of .hidden. An existing extension of another kind, such as .json, is kept, and
    // an empty default adds nothing.
    const std::vector<Case> cases{
        {L"/a/x", L"KB.Config", L"/a/x.KB.Config"},
        {L"/a/x.json", L"KB.Config", L"/a/x.json"},
        {L"/a/x.KB.Config", L"KB.Config", L"/a/x.KB.Config"},
        {L"/a.b/x", L"Mouse.Config", L"/a.b/x.Mouse.Config"},
        {L"/a/.hidden", L"Macro.Config", L"/a/.hidden.Macro.Config"},
        {L"/a/x", L"", L"/a/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(fd::WithDefaultExtension(c.path, c.extension), c.expected) << c.path;
}

TEST(MouseSettingsTest, TheDesktopsOwnSettingsAreChosenElseAnyInstalled) {
    struct Case {
        const char* desktop;
        std::vector<const char*> installed;
        std::string program;
        std::vector<std::string> args;
    };
    // The desktop may be a colon-separated list, as in ubuntu:GNOME. The first two cases install a
    // rival too, in front of the expected program, so the choice must follow the desktop and not
    // the install order. An unknown or empty desktop takes what is installed.
    const std::vector<Case> cases{
        {"ubuntu:GNOME", {"xfce4-mouse-settings", "gnome-control-center"}, "/usr/bin/gnome-control-center", {"mouse"}},
        {"XFCE", {"gnome-control-center", "xfce4-mouse-settings"}, "/usr/bin/xfce4-mouse-settings", {}},
        {"KDE", {"systemsettings5"}, "/usr/bin/systemsettings5", {"kcm_mouse"}},
        {"MATE", {"mate-mouse-properties"}, "/usr/bin/mate-mouse-properties", {}},
        {"", {"lxinput"}, "/usr/bin/lxinput", {}},
        {"Hyprland", {"cinnamon-settings"}, "/usr/bin/cinnamon-settings", {"mouse"}},
        {"GNOME", {}, "", {}},
    };
    for (const Case& c : cases) {
        RecordingProcesses recording;
        for (const char* name : c.installed) recording.AddProgram(name, std::string("/usr/bin/") + name);
        // With nothing installed, both the program and its arguments come back empty.
        const platform::SettingsProgram found = platform::FindMouseSettings(c.desktop);
        EXPECT_EQ(found.program, c.program) << c.desktop;
        EXPECT_EQ(found.args, c.args) << c.desktop;
    }
}

} // namespace
