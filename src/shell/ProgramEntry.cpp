#include "shell/ProgramEntry.h"

#include "device/DeviceCatalog.h"
#include "device/DeviceLink.h"
#include "emulator/Emulator.h"
#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/SingleInstance.h"
#include "platform/Tray.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"
#include "shell/ComInit.h"
#include "shell/StartOptions.h"
#include "shell/StartupChecks.h"
#include "shell/UserProgramFolder.h"
#include "shell/ZelMainWnd.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kMainWidth = 990;
constexpr int kMainHeight = 690;

std::atomic<HWND> g_mainWindow{nullptr};
std::atomic<bool> g_terminateRequested{false};
// Set once the main window has run its start-up; until then nothing the close
// path would keep exists yet.
std::atomic<bool> g_startupSettled{false};

constexpr UINT kStartupSettled = WM_USER + 1;

// Learns, through the queue, that the messages posted while the main window was
// made (its start-up among them) have all been handled.
class StartupMarker : public IMessageHandler {
public:
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM) override {
        if (msg == kStartupSettled) {
            g_startupSettled = true;
            DestroyWindow(hwnd);
        }
        return 0;
    }
};

// Termination signals are taken by one thread. During the start-up the program
// ends at once (every file it writes is replaced atomically, and stale temp
// files go at the next start); afterwards the watcher asks the main window to
// close on its UI thread, as its close button would.
void StartTerminationWatcher() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked before any other thread starts, so every thread inherits it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            g_terminateRequested = true;
            if (!g_startupSettled) std::_Exit(128 + sig);
            if (HWND w = g_mainWindow.load()) PostMessage(w, WM_CLOSE, 0, 0);
        }
    }).detach();
}

} // namespace

bool InstallDeviceBackendsFromEnvironment() {
    const char* devices = std::getenv("PERICONF_DEVICES");
    if (!devices) return false;
    if (std::strcmp(devices, "emulated") == 0 || std::strcmp(devices, "emulated-keyboard") == 0) {
        emulator::InstallEmulatedDevices(emulator::ProductLine::Keyboard);
        return true;
    }
    if (std::strcmp(devices, "emulated-mouse") == 0) {
        SetDeviceCatalogArchive(L".\\res\\Home\\Icons\\Ndevice-mouse.zip");
        emulator::InstallEmulatedDevices(emulator::ProductLine::Mouse);
        return true;
    }
    return false;
}

int wWinMain(const CDuiString& commandLine) {
    InstallDeviceBackendsFromEnvironment();

    const ProgramFolderChoice choice = ChooseProgramFolder(platform::GetProgramFolder());
    if (!choice.problem.empty()) {
        ReportProblem(choice.problem);
        return 1;
    }
    const platform::fs::path& programFolder = choice.folder;
    if (programFolder != platform::GetProgramFolder()) platform::SetProgramFolderOverride(programFolder);
    const std::wstring folder = platform::FromFsPath(programFolder);
    const std::wstring setIni = folder + L"/res/Set.ini";
    if (const std::string problem = CheckSettingsFile(programFolder / "res/Set.ini"); !problem.empty()) {
        ReportProblem(problem);
        return 1;
    }

    const std::wstring name = IniReadString(setIni, L"Init", L"MutexName", L"", INSTANCE_NAME_CHARS);
    std::wmemset(g_instanceName, 0, INSTANCE_NAME_CHARS);
    name.copy(g_instanceName, INSTANCE_NAME_CHARS - 1);

    platform::SingleInstance instance;
    switch (instance.Acquire(name)) {
    case platform::SingleInstance::Result::AlreadyRunning:
        if (!instance.RequestShow()) {
            ReportProblem("another instance holds the lock in " + instance.LockFolder() +
                          " but did not answer; not starting a second one");
        }
        return 0;
    case platform::SingleInstance::Result::Failed:
        // Without the lock a second instance could run beside this one.
        if (instance.LockFolder().empty()) {
            ReportProblem("no private folder for the single-instance lock (XDG_RUNTIME_DIR, periconf-" +
                          std::to_string(::getuid()) + " in the temporary folder, the cache folder); not starting");
        } else {
            ReportProblem("cannot take the single-instance lock in " + instance.LockFolder() + "; not starting");
        }
        return 1;
    case platform::SingleInstance::Result::First:
        break;
    }
    // Only one instance runs from here on: what an interrupted save left is stale.
    platform::RemoveStaleTempFiles(programFolder);
    // Requests arrive on the listener's thread and reach the window through its
    // queue.
    instance.Listen([name] {
        if (HWND w = FindWindowByClass(name)) PostMessage(w, WM_ShowFromSecondStart, 0, 0);
    });

    if (FAILED(CoInitialize(nullptr))) return 0;
    OleInitialize(nullptr);

    const std::wstring resPath = IniReadString(setIni, L"Init", L"ResPath", L"", INSTANCE_NAME_CHARS);
    g_skinFolder.Format(L"./%s", resPath.c_str());

    const std::wstring instancePath = folder + L"/";
    CPaintManagerUI::SetInstance(instancePath);
    CPaintManagerUI::SetResourcePath((instancePath + resPath).c_str());

    platform::SetWorkingDirectory(programFolder);

    auto* mainWnd = new CZelMainWnd;
    mainWnd->commandLine = commandLine;
    HWND hwnd = mainWnd->Create(nullptr, g_instanceName,
                                WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                                0, 0, 0, kMainWidth, kMainHeight);
    if (!hwnd) {
        // The object is gone with its window; no loop could ever end.
        ReportProblem(DescribeSkinFailure(programFolder / platform::ToFsPath(resPath) / "MainWnd.xml"));
        return 1;
    }
    mainWnd->CenterWindow();
    g_mainWindow = hwnd;
    if (g_terminateRequested) PostMessage(hwnd, WM_CLOSE, 0, 0);
    StartupMarker marker;
    HWND markerWindow = CreatePlatformWindow(&marker, L"periconf-startup", L"");
    PostMessage(markerWindow, kStartupSettled, 0, 0);

    RunMessageLoop();

    if (IsWindow(markerWindow)) DestroyWindow(markerWindow);
    g_mainWindow = nullptr;
    // The window outlives the loop when the quit came from elsewhere than its
    // close message; destroying it lets the object go as it always does.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return 0;
}

int ProgramMain(int argc, char** argv) {
    // Help and version need neither a display nor the program folder.
    const StartOptions options = ParseStartOptions(argc, argv);
    switch (options.action) {
    case StartAction::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case StartAction::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case StartAction::Unknown:
        std::fprintf(stderr, "periconf: unknown argument %s\n%s", options.unknown.c_str(), HelpText().c_str());
        return 2;
    case StartAction::Run:
        break;
    }
    StartTerminationWatcher();
    // With a display the windows appear on it; without one the program runs as
    // it does in the tests, windows as handles only.
    std::unique_ptr<platform::WindowSystem> windows;
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        windows = platform::OpenX11WindowSystem(display);
        if (!windows) std::fprintf(stderr, "periconf: cannot open display %s; running without a window\n", display);
    }
    platform::SetWindowSystem(windows.get());
    // The desktop's tray, served by this thread's loop like the windows; without
    // a bus or a display the default (no tray) stays.
    platform::DesktopTrayOptions trayOptions;
    trayOptions.useX11 = windows != nullptr;
    std::unique_ptr<platform::TrayBackend> tray = platform::OpenDesktopTray(trayOptions);
    platform::SetTrayBackend(tray.get());
    const int rc = wWinMain(text::AnsiToWide(options.commandLine));
    platform::SetTrayBackend(nullptr);
    tray.reset();
    platform::SetWindowSystem(nullptr);
    return rc;
}
