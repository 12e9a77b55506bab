// The update path from the main window: the online check against a loopback
// update service, and the updater started or found running.
#include "shell/MainWindowFixture.h"

#include "messages/CustomMessages.h"
#include "platform/Process.h"
#include "preferences/AutoUpdate.h"
#include "support/LoopbackHttpServer.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <thread>

namespace {

using testsupport::Answer;
using testsupport::HttpRoute;
using testsupport::LoopbackHttpServer;
using testsupport::RedirectTo;

class UpdateCheckTest : public shelltest::MainWindowFixture {
protected:
    // The values go into the JSON text unescaped, so a quote or backslash in one would spoil the
    // file. With the defaults and an address ending in "/u/", the check asks for "/u/Board/1.2".
    void WriteVersionInfo(const std::string& updateUrl, const std::string& product = "Board",
                          const std::string& version = "1.2") {
        env.folder.Write("AutoUpdate/res/version/VersionInfo.json",
                         R"({"product_name": ")" + product + R"(", "version": ")" + version +
                             R"(", "update_url": ")" + updateUrl + R"("})");
    }
    // Sends the check and serves the window until its answer has been handled.
    void CheckOnline() {
        Send(WM_CheckUpdate, 0, 0);
        // The wait is bounded, so a check that never ends fails the assertion below instead of
        // hanging the run.
        for (long i = 0; i < 100000000L && wnd->updateCheck.Running(); ++i) std::this_thread::yield();
        ASSERT_FALSE(wnd->updateCheck.Running());
        PumpMessages();
    }
    std::string UpdaterPath() const { return (env.folder / "AutoUpdate" / "AutoUpdate").string(); }

    LoopbackHttpServer server;
};

TEST_F(UpdateCheckTest, TheUpdaterStartsOnlyWhenTheServiceReportsAnUpdate) {
    HttpRoute silent;
    silent.silent = true;
    // This route meets every condition: HTTP status 200, code 200 in the body and a positive
    // numeric total. The others miss at least one, for example /refused/ has status 200 but code
    // 404, and /error/ the reverse.
    server.Route("/u/Board/1.2", Answer(200, R"({"code": 200, "data": {"total": 3}})"));
    server.Route("/none/Board/1.2", Answer(200, R"({"code": 200, "data": {"total": 0}})"));
    server.Route("/neg/Board/1.2", Answer(200, R"({"code": 200, "data": {"total": -1}})"));
    server.Route("/refused/Board/1.2", Answer(200, R"({"code": 404, "data": {"total": 3}})"));
    server.Route("/error/Board/1.2", Answer(500, R"({"code": 200, "data": {"total": 3}})"));
    server.Route("/moved/Board/1.2", RedirectTo("/u/Board/1.2"));
    server.Route("/bad/Board/1.2", Answer(200, "not json {"));
    server.Route("/text/Board/1.2", Answer(200, R"({"code": 200, "data": {"total": "3"}})"));
    server.Route("/nodata/Board/1.2", Answer(200, R"({"code": 200})"));
    server.Route("/slow/Board/1.2", silent);
    // The /slow/ route never answers, so this limit is what ends its check.
    env.SetIni(L"Update", L"TimeoutMs", L"300");
    Open();

    struct Case {
        const char* path;
        bool starts;
    };
    const Case cases[] = {{"/u/", true},       {"/none/", false},  {"/neg/", false},
                          {"/refused/", false}, {"/error/", false}, {"/moved/", false},
                          {"/bad/", false},     {"/text/", false},  {"/nodata/", false},
                          {"/slow/", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Made anew for each case, so the start recorded for /u/ is not counted again under
        // /none/.
        platform::RecordingProcesses fresh;
        WriteVersionInfo(server.Url(c.path));
        CheckOnline();
        const auto calls = fresh.Calls();
        if (c.starts) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].program, UpdaterPath());
            EXPECT_TRUE(calls[0].args.empty());
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // The redirect was not followed: its target was asked only by its own case.
    const auto requests = server.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/u/Board/1.2"), 1);
}

TEST_F(UpdateCheckTest, TheQueryJoinsTheAddressAsWrittenAndTheWindowStaysResponsive) {
    HttpRoute silent;
    silent.silent = true;
    server.Route("/qBoard/1.2", silent);
    env.SetIni(L"Update", L"TimeoutMs", L"300");
    Open();
    platform::RecordingProcesses none;

    // Space, "?" and "#" must arrive as %20, %3F and %23; left raw, the last two would begin a
    // query or a fragment and cut the path short.
    WriteVersionInfo(server.Url("/q/"), "My Board?", "1.2#x");
    CheckOnline();
    // No slash is added between address and product: "/q" and "Board" give "/qBoard/1.2".
    WriteVersionInfo(server.Url("/q"));
    // Sent directly, because CheckOnline would return only after the check had ended, and here it
    // must be seen under way.
    Send(WM_CheckUpdate, 0, 0);
    // The window answers while the server keeps it waiting.
    EXPECT_TRUE(wnd->updateCheck.Running());
    EXPECT_EQ(Send(WM_NULL), 0);
    for (long i = 0; i < 100000000L && wnd->updateCheck.Running(); ++i) std::this_thread::yield();
    PumpMessages();
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/q/My%20Board%3F/1.2%23x", "/qBoard/1.2"}));
    EXPECT_TRUE(none.Calls().empty());

    // Without a version file nothing is asked at all.
    std::filesystem::remove(env.folder / "AutoUpdate/res/version/VersionInfo.json");
    CheckOnline();
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The updater in the program folder is a real program here. Processes are
// found by name among all of this user's, so two runs of this test at once
// (from two build folders) take turns through a lock file.
class UpdaterTurn {
public:
    // The lock belongs to the open file, so O_CLOEXEC matters: a started updater that inherited
    // the descriptor would keep the lock after this test had closed it. If the file cannot be
    // opened, the test runs without taking a turn.
    UpdaterTurn() : fd_(::open("/tmp/periconf-running-updater-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~UpdaterTurn() {
        // Closing gives up the lock. The file stays, so that every run locks the same one.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor and end the turn early.
    UpdaterTurn(const UpdaterTurn&) = delete;
    UpdaterTurn& operator=(const UpdaterTurn&) = delete;

private:
    int fd_;
};

class RunningUpdaterTest : public shelltest::MainWindowFixture {
protected:
    // Declared ahead of the process list below, since members are initialised in that order: the
    // list is taken only once the lock is held. The lock lasts until the fixture is destroyed,
    // after TearDown.
    UpdaterTurn turn;
    void TearDown() override {
        // Ends only updaters that appeared during the test; one that was there before is left
        // running.
        for (const int pid : platform::FindProcessesByName(kUpdaterName)) {
            if (std::find(before.begin(), before.end(), pid) == before.end()) ::kill(pid, SIGTERM);
        }
        MainWindowFixture::TearDown();
    }
    std::vector<int> before = platform::FindProcessesByName(kUpdaterName);
};

TEST_F(RunningUpdaterTest, ASecondRequestFindsTheUpdaterRunningAndStartsNoOther) {
    ASSERT_TRUE(before.empty()) << "an updater of this user runs already";
    std::filesystem::create_directories(env.folder / "AutoUpdate");
    const auto updater = env.folder / "AutoUpdate" / "AutoUpdate";
    // The copy keeps the permissions of its source, so it can be executed. Its folder has to exist
    // first, as copy_file makes none.
    std::filesystem::copy_file(PERICONF_FAKE_COMPANION, updater);
    Open();

    // With 1 instead of the online check's 0, the updater is expected without any version file or
    // server, and already running when Send returns.
    Send(WM_CheckUpdate, 1, 0);
    const std::vector<int> first = platform::FindProcessesByName(kUpdaterName);
    ASSERT_EQ(first.size(), 1u);
    Send(WM_CheckUpdate, 1, 0);
    // Equal process ids show both that no second updater came up and that the first was not
    // replaced.
    EXPECT_EQ(platform::FindProcessesByName(kUpdaterName), first);

    // It ran once, without arguments.
    const auto log = env.folder / "AutoUpdate" / "started.log";
    std::string seen;
    // The updater writes its log in its own time; the newline tells that the line is complete.
    for (long i = 0; i < 100000000L && seen.find('\n') == std::string::npos; ++i) {
        if (std::filesystem::exists(log)) seen = testsupport::ReadFile(log);
        std::this_thread::yield();
    }
    EXPECT_EQ(seen, "args=0\n");
}

} // namespace
