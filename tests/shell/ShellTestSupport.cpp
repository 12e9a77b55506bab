/*
 * Builds and tears down the world a shell test runs in, and turns captured debugger text into
 * lists a test can compare. The constructor gives three environment variables private values
 * before it installs the emulator; a test then picks a product line, adds devices and edits the
 * settings before it opens a window. WatchKeyboardPage writes the page's notifications to the
 * debugger output and PendingCalls reads them back together with the pending lines, so both kinds
 * keep their common order. LoopProbe stands apart: it drives test code with a message to its own
 * window.
 */
#include "shell/ShellTestSupport.h"
#include "keyboard/page/KeyboardPage.h"
#include "ui/UiLib.h"

#include "platform/Ini.h"

#include <cstdlib>

namespace shelltest {

namespace {
constexpr UINT kProbeMessage = WM_USER + 0x6000;
constexpr char kPendingPrefix[] = "pending: ";
// What reaches the keyboard page, as WatchKeyboardPage reports it.
constexpr char kPagePrefix[] = "page: ";

// As a session's runtime folder: private to the user.
std::string PrivateFolder(const testsupport::TempDir& dir) {
    fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::replace);
    return dir.Path().string();
}
} // namespace

// Members are initialised in declaration order, so both temporary folders exist before the
// variables that name them are set.
ShellEnvironment::ShellEnvironment()
    : configHome_(configHomeDir_.Path()),
      runtimeEnv_("XDG_RUNTIME_DIR", PrivateFolder(runtime_)),
      configEnv_("XDG_CONFIG_HOME", configHomeDir_.Path().string()),
      devicesEnv_("PERICONF_DEVICES", "") {
    emu.Install();
}

ShellEnvironment::~ShellEnvironment() {
    ResetQuit();
    emu.Uninstall();
}

void ShellEnvironment::UseLine(emulator::ProductLine line) {
    line_ = line;
    const fs::path archive = testsupport::AppTemplateDir() / "res/Home/Icons" /
                             (line == emulator::ProductLine::Mouse ? "Ndevice-mouse.zip" : "Ndevice.zip");
    // The mouse archive is copied under the keyboard archive's name, so the catalogue's file name
    // is the same for both lines.
    fs::copy_file(archive, folder / "res/Home/Icons/Ndevice.zip", fs::copy_options::overwrite_existing);
}

std::pair<int, int> ShellEnvironment::AddDevelopmentDevices() { return emulator::AddDevelopmentLine(emu, line_); }

void ShellEnvironment::PlugDevelopmentDevices() {
    const auto [cable, receiver] = AddDevelopmentDevices();
    emu.Plug(cable);
    emu.Plug(receiver);
}

void ShellEnvironment::SetIni(const wchar_t* section, const wchar_t* key, const wchar_t* value) const {
    IniWriteString((folder / "res" / "Set.ini").wstring(), section, key, value);
}

void WatchKeyboardPage(KeyboardPage& page) {
    page.notifyObserver = [](const TNotifyUI& msg) {
        OutputDebugString(std::wstring(L"page: KeyboardPage::Notify ") + msg.sType.str() + L" " +
                          (msg.pSender ? msg.pSender->GetName().str() : std::wstring()) + L"\n");
    };
}

std::vector<std::string> ShellEnvironment::PendingCalls() const {
    std::vector<std::string> calls;
    for (std::string t : diagnostics.Texts()) {
        // sizeof counts the terminating zero, hence the minus one: "page: " loses 6 characters.
        if (t.rfind(kPendingPrefix, 0) == 0) t.erase(0, sizeof kPendingPrefix - 1);
        else if (t.rfind(kPagePrefix, 0) == 0) t.erase(0, sizeof kPagePrefix - 1);
        else continue;
        while (!t.empty() && t.back() == '\n') t.pop_back();
        calls.push_back(t);
    }
    return calls;
}

LoopProbe::LoopProbe(std::function<bool(int)> step) : step_(std::move(step)) {
    hwnd_ = CreatePlatformWindow(this, L"LoopProbe", L"LoopProbe");
    PostMessage(hwnd_, kProbeMessage);
}

LoopProbe::~LoopProbe() { DestroyWindow(hwnd_); }

LRESULT LoopProbe::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg != kProbeMessage || done_) return 0;
    done_ = step_(passes_++);
    // Reposting puts the next pass behind what is already queued, so the loop's own messages get
    // their turn between two steps.
    if (!done_) PostMessage(hwnd, kProbeMessage);
    return 0;
}

} // namespace shelltest
