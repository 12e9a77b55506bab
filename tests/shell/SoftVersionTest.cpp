// The version window, opened from the main window's button: its version
// files, the downloads against a loopback server, the connection check
// against a network service on a bus of the test's own, the upgrade program.
#include "shell/MainWindowFixture.h"

#include "messages/CustomMessages.h"
#include "platform/Process.h"
#include "preferences/SoftVersion.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrivateSessionBus.h"
#include "support/UiDriver.h"

#include <systemd/sd-bus.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::HttpRoute;
using testsupport::LoopbackHttpServer;
using testsupport::UiDriver;

// A limit on passes, not on time. It keeps a step that never answers true from holding the
// window's loop for ever.
constexpr int kMaxPasses = 20000000;

// The defaulted comparison lets whole lists of boxes be compared in one expectation.
struct Box {
    std::wstring title;
    std::wstring text;
    bool operator==(const Box&) const = default;
};

// The bytes start 5, 18, 31 and so on. As 13 is odd, each run of 256 holds every byte value once,
// zero and line breaks included, so a download that treated the data as text would be noticed.
std::string Bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 13 + 5) & 0xFF);
    return s;
}

class SoftVersionTest : public shelltest::MainWindowFixture {
protected:
    // Opens the window with its button and runs step in it, pass after pass,
    // until step answers true; then the window is closed with its own button.
    void InWindow(const std::function<bool(SoftVersion&, UiDriver&)>& step) {
        bool finished = false;
        // The probe must exist before the click below: that click returns only after the version
        // window has closed, so the step has to run from inside the window's own loop.
        shelltest::LoopProbe probe([&](int pass) {
            SoftVersion* v = wnd->softVersion;
            // The window is not open yet, so wait for a later pass. Beyond the limit the probe
            // simply stops.
            if (!v) return pass > kMaxPasses;
            UiDriver ui(v->GetPaintManager());
            // Beyond the limit step is no longer called, but the window is still closed so that
            // the test can end; finished stays false and the expectation after the click reports
            // it.
            const bool done = pass > kMaxPasses || step(*v, ui);
            if (done) {
                finished = pass <= kMaxPasses;
                ui.Click(L"closebtn");
            }
            return done;
        });
        UiDriver main(wnd->GetPaintManager());
        ASSERT_TRUE(main.Click(L"modal_popwnd_btn"));
        EXPECT_TRUE(finished);
        EXPECT_EQ(wnd->softVersion, nullptr);
    }
    // Without a device the main window lies under its no-device mask.
    void OpenWithDevice() {
        env.PlugDevelopmentDevices();
        Open();
        WaitForKeyboardApply();
    }
    // Lists the message boxes open at this moment, found by window class among all paint managers.
    // Managers without a living window are passed over, since their controls cannot be relied on.
    static std::vector<Box> Boxes() {
        std::vector<Box> out;
        for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
            HWND h = pm->GetPaintWindow();
            if (!h || !IsWindow(h) || GetWindowClass(h) != L"MsgWnd") continue;
            out.push_back({pm->FindControl(L"MessageTitle")->GetText().str(), pm->FindControl(L"MessageText")->GetText().str()});
        }
        return out;
    }
    static std::wstring Label(SoftVersion& v) { return v.GetPaintManager().FindControl(L"lab_IndexVersion")->GetText().str(); }
    void WriteLocalVersion(const std::string& body) { env.folder.Write("Version/LocalVersion.json", body); }

    LoopbackHttpServer server;
};

TEST_F(SoftVersionTest, WithoutTheServerFileItSaysSoAndShowsZeroTwiceInTheLanguageInForce) {
    struct Case {
        const wchar_t* language;
        Box box;
        std::wstring label;
    };
    const Case cases[] = {
        {L"lan_en", {L"Tip", L"The file does not exist"}, L"Current version 0, latest version: 0"},
        {L"lan_cn", {L"提示框", L"文件不存在"}, L"当前版本0，最新版本：0"},
    };
    OpenWithDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(text::WideToUtf8(c.language));
        // The message carries a pointer to the language name. The names are string literals, so
        // the pointer stays valid however long the receiver keeps it.
        Send(WM_SetLanguage, reinterpret_cast<WPARAM>(c.language));
        InWindow([&](SoftVersion& v, UiDriver& ui) {
            EXPECT_EQ(GetWindowClass(v.GetHWND()), L"SoftVersion");
            EXPECT_EQ(GetWindowTitle(v.GetHWND()), L"透明窗口演示");
            RECT rc{};
            GetWindowRect(v.GetHWND(), &rc);
            EXPECT_EQ(rc.Width(), 800);
            EXPECT_EQ(rc.Height(), 572);
            // No test address is set: its button is not offered.
            EXPECT_FALSE(ui.Find(L"btn_TempBtn")->IsVisible());
            EXPECT_TRUE(ui.Click(L"btn_IndexVersion"));
            // Exactly one box is expected, so in the second round this also shows that the first
            // language's box has gone along with its window.
            EXPECT_EQ(Boxes(), std::vector<Box>{c.box});
            EXPECT_EQ(Label(v), c.label);
            return true;
        });
    }
}

TEST_F(SoftVersionTest, TheServerFileIsDownloadedIntoTheProgramFolderAndAFailedOneKeepsTheLast) {
    const std::string serverFile = R"({"SeverVersion": {"MaxVersion": "1.0.1"}})";
    server.Route("/v/SeverVersion.json", Answer(200, serverFile));
    WriteLocalVersion(R"({"LocalVersion": {"CurVersion": "1.0.0", "SeverCenterURL": ")" +
                      server.Url("/v/SeverVersion.json") + R"("}})");
    // Keeps the round with the silent server short: the download gives up after 300 ms.
    env.SetIni(L"Update", L"TimeoutMs", L"300");
    OpenWithDevice();
    int stage = 0;
    InWindow([&](SoftVersion& v, UiDriver& ui) {
        // Each stage starts a download and leaves; later passes end here until the job is over,
        // and the next stage then judges its outcome. Waiting inside the step would block the loop
        // it runs in.
        if (v.JobRunning()) return false;
        PumpMessages();
        switch (stage++) {
        case 0:
            ui.Click(L"btn_DownVersion");
            return false;
        case 1:
            EXPECT_EQ(testsupport::ReadFile(env.folder / "SeverVersion.json"), serverFile);
            ui.Click(L"btn_IndexVersion");
            EXPECT_EQ(Label(v), L"Current version 1.0.0, latest version: 1.0.1");
            // Now the server fails: the last file stays as it was, whole.
            {
                HttpRoute cut = Answer(200, R"({"SeverVersion": {"MaxVersion": "9.9.9"}})");
                // Twenty bytes end inside the name "MaxVersion", so what arrives is not even
                // complete JSON. Had it replaced the file, the later comparison with serverFile
                // would fail.
                cut.cutAfter = 20;
                server.Route("/v/SeverVersion.json", cut);
            }
            ui.Click(L"btn_DownVersion");
            return false;
        case 2: {
            HttpRoute silent;
            silent.silent = true;
            server.Route("/v/SeverVersion.json", silent);
            ui.Click(L"btn_DownVersion");
            return false;
        }
        default:
            // Judges both failures at once: neither the cut answer nor the silent one may have
            // touched the file, and the label still shows 1.0.1 rather than 9.9.9.
            EXPECT_EQ(testsupport::ReadFile(env.folder / "SeverVersion.json"), serverFile);
            ui.Click(L"btn_IndexVersion");
            EXPECT_EQ(Label(v), L"Current version 1.0.0, latest version: 1.0.1");
            EXPECT_TRUE(Boxes().empty());
            return true;
        }
    });
    // One request for each click, the complete, the cut and the silent one: a failed download is
    // not tried again by itself.
    EXPECT_EQ(server.Requests().size(), 3u);
    // No partly loaded ".download" file may stay behind in the program folder.
    for (const auto& e : fs::directory_iterator(env.folder.Path())) {
        EXPECT_EQ(e.path().filename().string().find(".download"), std::string::npos) << e.path();
    }
}

TEST_F(SoftVersionTest, ALocalFileWithoutAnAddressKeepsWhatItHadAndAsksNothing) {
    WriteLocalVersion(R"({"LocalVersion": {"CurVersion": "2.0"}})");
    OpenWithDevice();
    InWindow([&](SoftVersion& v, UiDriver& ui) {
        ui.Click(L"btn_DownVersion");
        // Checked straight after the click, with no waiting, because no job may have been started
        // at all.
        EXPECT_FALSE(v.JobRunning());
        // The version was taken from the file although the address is missing; the address keeps
        // "0", the value it has when nothing was read.
        EXPECT_EQ(v.curVersion, L"2.0");
        EXPECT_EQ(v.serverCenterUrl, L"0");
        return true;
    });
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SoftVersionTest, TheTestDownloadStoresEveryByteAndACutOneNothing) {
    const std::string data = Bytes(1300);
    HttpRoute cut = Answer(200, data);
    cut.blocks = {3, 509};
    // Breaks off at 700 of 1300 bytes, so a good part of the file has been sent when the download
    // fails.
    cut.cutAfter = 700;
    server.Route("/files/cut.bin", cut);
    HttpRoute whole = Answer(200, data);
    whole.blocks = {1, 511, 512, 7, 13};
    server.Route("/files/fw.bin", whole);
    env.SetIni(L"Update", L"TestDownloadUrl", text::Utf8ToWide(server.Url("/files/cut.bin")).c_str());
    OpenWithDevice();
    int stage = 0;
    InWindow([&](SoftVersion& v, UiDriver& ui) {
        if (v.JobRunning()) return false;
        switch (stage++) {
        case 0:
            ui.Click(L"btn_TempBtn");
            return false;
        case 1:
            // A folder created ahead of the download is acceptable, a partial file in it is not.
            EXPECT_TRUE(!fs::exists(env.folder / "123") || fs::is_empty(env.folder / "123"));
            // The settings file gave the first address; the second is put directly into the open
            // window, so both downloads run in one session.
            v.testDownloadUrl = server.Url("/files/fw.bin");
            ui.Click(L"btn_TempBtn");
            return false;
        default:
            return true;
        }
    });
    // The file takes its name from the last part of the address, and its content must match byte
    // for byte.
    EXPECT_EQ(testsupport::ReadFile(env.folder / "123" / "fw.bin"), data);
    EXPECT_EQ(fs::file_size(env.folder / "123" / "fw.bin"), 1300u);
}

// NetworkManager's connectivity, served on a bus of the test's own.
struct FakeNetworkManager {
    std::uint32_t connectivity = 4;
    testsupport::SdBusPtr bus;
    sd_bus_slot* slot = nullptr;

    // sd-bus hands back the pointer given at registration as self, so the answer follows whatever
    // connectivity is set to at that moment.
    static int Get(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*) {
        return sd_bus_message_append(reply, "u", static_cast<FakeNetworkManager*>(self)->connectivity);
    }
    static int Check(sd_bus_message* call, void* self, sd_bus_error*) {
        return sd_bus_reply_method_return(call, "u", static_cast<FakeNetworkManager*>(self)->connectivity);
    }
    // Connects, registers the object and only then claims the name, so whoever sees the name also
    // finds the object; the chain stops at the first failure. The table is static because sd-bus
    // goes on using it after this call, and the object must stay where it is since its address is
    // registered.
    bool Serve(const testsupport::PrivateSessionBus& on) {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("Connectivity", "u", Get, 0, 0),
            SD_BUS_METHOD("CheckConnectivity", "", "u", Check, 0),
            SD_BUS_VTABLE_END,
        };
        bus = on.Connect();
        return bus &&
               sd_bus_add_object_vtable(bus.get(), &slot, "/org/freedesktop/NetworkManager",
                                        "org.freedesktop.NetworkManager", vtable, this) >= 0 &&
               sd_bus_request_name(bus.get(), "org.freedesktop.NetworkManager", 0) >= 0;
    }
    ~FakeNetworkManager() { sd_bus_slot_unref(slot); }
};

TEST_F(SoftVersionTest, TheConnectionCheckAsksTheNetworkServiceAndCountsNoAnswerAsConnected) {
    testsupport::PrivateSessionBus systemBus;
    ASSERT_TRUE(systemBus.Ok()) << systemBus.Error();
    // Set before the window is opened, so the check looks for the system bus at the private
    // address and never reaches the machine's own network service.
    shelltest::ScopedEnv busEnv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.Address());
    FakeNetworkManager nm;
    OpenWithDevice();

    struct Case {
        bool served;
        std::uint32_t connectivity;
        const wchar_t* text;
    };
    const Case cases[] = {
        {true, 4, L"Connected to the internet"},
        {true, 1, L"No internet connection"},
        {true, 3, L"No internet connection"},
        {true, 0, L"Connected to the internet"},   // the service cannot tell
        {false, 0, L"Connected to the internet"},  // no service at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectivity);
        // Served once and then kept; the following cases just change the number it answers with.
        if (c.served && !nm.bus) {
            ASSERT_TRUE(nm.Serve(systemBus));
        }
        // Ends the service for the last case, and also stops the pumping below, which depends on
        // nm.bus.
        if (!c.served) nm.bus.reset();
        nm.connectivity = c.connectivity;
        bool clicked = false;
        InWindow([&](SoftVersion& v, UiDriver& ui) {
            if (!clicked) {
                clicked = ui.Click(L"btn_Online");
                return false;
            }
            // The fake service lives on this same thread, so its requests must be answered by hand
            // here, without waiting. If this came after the JobRunning test, the job would wait
            // for an answer that nobody gives.
            if (nm.bus) testsupport::PumpOnce({nm.bus.get()}, 0);
            if (v.JobRunning()) return false;
            PumpMessages();
            EXPECT_EQ(Boxes(), (std::vector<Box>{{L"Tip", c.text}}));
            return true;
        });
    }
}

TEST_F(SoftVersionTest, TheUpgradeProgramStartsWithoutArgumentsAndTheProgramEnds) {
    platform::RecordingProcesses processes;
    OpenWithDevice();
    // Missing: said so, and the program goes on.
    InWindow([&](SoftVersion&, UiDriver& ui) {
        ui.Click(L"btn_StartUpdata");
        EXPECT_EQ(Boxes(), (std::vector<Box>{{L"Tip", L"Upgrade cannot be found"}}));
        return true;
    });
    EXPECT_TRUE(processes.Calls().empty());
    EXPECT_FALSE(QuitPosted());

    env.folder.Write("Upgrade", "#!/bin/sh\n");
    // Not while a write to the device runs.
    wnd->keyboardPage.applyBusy = 1;
    InWindow([&](SoftVersion&, UiDriver& ui) {
        ui.Click(L"btn_StartUpdata");
        EXPECT_EQ(Boxes().size(), 1u);
        return true;
    });
    wnd->keyboardPage.applyBusy = 0;
    EXPECT_TRUE(processes.Calls().empty());

    // InWindow does not fit here: it presses the close button after the step, while this time the
    // window has to go by itself as the program ends.
    shelltest::LoopProbe probe([&](int) {
        if (!wnd->softVersion) return false;
        UiDriver(wnd->softVersion->GetPaintManager()).Click(L"btn_StartUpdata");
        return true;
    });
    ASSERT_TRUE(UiDriver(wnd->GetPaintManager()).Click(L"modal_popwnd_btn"));
    const auto calls = processes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, (env.folder / "Upgrade").string());
    EXPECT_TRUE(calls[0].args.empty());
    // Starts at -1 so that the expected 0 can only come from the posted quit.
    int code = -1;
    EXPECT_TRUE(QuitPosted(&code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(wnd->softVersion, nullptr);
    // Removes the quit request, which would otherwise still be pending when the fixture takes the
    // window down.
    ResetQuit();
}

// The button's own text names the document. A plain name is looked up in the program folder and
// opened by its full path; a missing file or a path leading elsewhere starts nothing, while a web
// address is passed on unchanged.
TEST_F(SoftVersionTest, TheDocumentButtonOpensOnlyADocumentOfTheProgramFolder) {
    platform::RecordingProcesses processes;
    env.folder.Write("Manual.pdf", "%PDF-1.4\n");
    OpenWithDevice();
    struct Case {
        const wchar_t* text;
        std::string opened;   // "" nothing
    };
    const Case cases[] = {
        {L"Manual.pdf", (env.folder / "Manual.pdf").string()},
        {L"Missing.pdf", ""},
        {L"../../etc/passwd", ""},
        {L"/etc/passwd", ""},
        {L"https://example.invalid/manual", "https://example.invalid/manual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::WideToUtf8(c.text));
        // A new recorder for each case, so the count starts from zero and an earlier document
        // cannot be mistaken for this one.
        platform::RecordingProcesses fresh;
        InWindow([&](SoftVersion&, UiDriver& ui) {
            ui.Find(L"btn_OpenPdf")->SetText(c.text);
            ui.Click(L"btn_OpenPdf");
            return true;
        });
        const auto calls = fresh.Calls();
        if (c.opened.empty()) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].args, std::vector<std::string>{c.opened});
        }
    }
}

} // namespace
