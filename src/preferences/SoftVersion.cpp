/*
 * Turns button clicks of the version window into actions. Notify either acts at once on the UI
 * thread or hands a lambda to StartJob; such a lambda works on copies, touches no member and
 * answers with one number, which comes back through WM_VersionJobDone to HandleCustomMessage,
 * where job_ tells which question was answered. The server's address comes from the local version
 * file, read on btn_DownVersion; that job stores a second file next to the program, and
 * ShowVersions reads it on a later click.
 */
#include "preferences/SoftVersion.h"

#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/JsonDepth.h"
#include "platform/NetworkStatus.h"
#include "platform/Process.h"
#include "ui/SystemMessageBox.h"
#include "ui/UiLib.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {

// The download stores the server's file under this name and ShowVersions looks for it under the
// same one, so both take it from here.
constexpr const char* kServerVersionFile = "SeverVersion.json";
constexpr const char* kUpgradeProgram = "Upgrade";
constexpr const wchar_t* kTestDownloadFolder = L"/123/";
// The server's version file is small; anything larger is not one.
constexpr std::size_t MAX_VERSION_FILE_BYTES = 64 * 1024;
constexpr std::size_t MAX_TEST_DOWNLOAD_BYTES = 64 * 1024 * 1024;

// get throws when the value is not a string; both readers below catch that as a
// nlohmann::json::exception.
CDuiString JsonText(const nlohmann::json& value) { return CDuiString(text::AnsiToWide(value.get<std::string>())); }

std::string Narrow(const CDuiString& s) { return text::WideToUtf8(s.str()); }

// The format's first two "%s" take the values; nothing else in it is read, so
// a translated text cannot ask for arguments that are not there.
CDuiString FillTwo(const CDuiString& format, const CDuiString& first, const CDuiString& second) {
    std::wstring out = format.str();
    const CDuiString* values[] = {&first, &second};
    std::size_t from = 0;
    for (const CDuiString* value : values) {
        const std::size_t at = out.find(L"%s", from);
        // A format with fewer than two "%s" simply leaves the remaining values out.
        if (at == std::wstring::npos) break;
        out.replace(at, 2, value->str());
        // The search goes on behind the inserted value, so a "%s" inside a value stays plain text.
        // With "A%sB%s" and "1.0", at is 1 and from becomes 1 + 3 = 4; the next hit is at 5.
        from = at + value->str().size();
    }
    return CDuiString(out);
}

// stat follows symbolic links, so a link to a regular file counts; a folder or a missing path
// gives false.
bool IsRegularFile(const platform::fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The size test keeps a lone "/" as it is; stripping it too would leave an empty path.
CDuiString GetExeFolder() {
    std::wstring folder = platform::FromFsPath(platform::GetProgramFolder());
    while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    return CDuiString(folder);
}

CDuiString DownloadToFolder(const CDuiString& address, const CDuiString& folder, const platform::HttpOptions& options) {
    const std::string url = Narrow(address);
    const std::string name = platform::PlainFileNameFromUrl(url);
    // Both checks come before the transfer, so an address without a usable file name or with
    // another scheme starts no download.
    if (name.empty() || !platform::IsHttpUrl(url)) return CDuiString();
    const platform::DownloadResult result = platform::HttpDownload(url, platform::ToFsPath(folder.str()), name, options);
    if (!result.ok) {
        OutputDebugStringA("download: " + result.error + "\n");
        return CDuiString();
    }
    return CDuiString(platform::FromFsPath(result.path));
}

void SoftVersion::InitWindow() {
    if (testDownloadUrl.empty()) {
        if (CControlUI* button = m_pm.FindControl(L"btn_TempBtn")) button->SetVisible(false);
    }
}

// The first entry with the key wins; an entry with an empty text counts as found and does not
// bring in the fallback.
CDuiString SoftVersion::Text(const wchar_t* key, const wchar_t* fallback) const {
    for (const auto& [k, t] : texts) {
        if (k == key) return t;
    }
    return CDuiString(fallback);
}

void SoftVersion::Message(const wchar_t* key, const wchar_t* fallback) {
    const CDuiString title = Text(L"VersionTip", L"提示框");
    const CDuiString text = Text(key, fallback);
    if (showMessage) {
        showMessage(m_hWnd, title, text);
    } else {
        SystemMessageBox(m_hWnd, text.GetData(), title.GetData());
    }
}

// curVersion is assigned before the address is looked up, so a file without SeverCenterURL still
// changes the version. A file that cannot be read or parsed leaves both fields as they were.
void SoftVersion::ReadLocalVersionFile(const CDuiString& path) {
    std::string data;
    if (!platform::ReadWholeFile(platform::ToFsPath(path.str()), data)) return;
    try {
        const nlohmann::json doc = nlohmann::json::parse(platform::JsonTextWithinDepth(data));
        const nlohmann::json& local = doc.at("LocalVersion");
        curVersion = JsonText(local.at("CurVersion"));
        serverCenterUrl = JsonText(local.at("SeverCenterURL"));
    } catch (const nlohmann::json::exception& e) {
        ConsoleOutput(std::string(e.what()) + "\n");
    }
}

// maxVersion changes only once the whole lookup has succeeded; otherwise the earlier value stays.
void SoftVersion::ReadServerVersionFile(const CDuiString& path) {
    std::string data;
    if (!platform::ReadWholeFile(platform::ToFsPath(path.str()), data)) return;
    try {
        const nlohmann::json doc = nlohmann::json::parse(platform::JsonTextWithinDepth(data));
        maxVersion = JsonText(doc.at("SeverVersion").at("MaxVersion"));
    } catch (const nlohmann::json::exception& e) {
        ConsoleOutput(std::string(e.what()) + "\n");
    }
}

void SoftVersion::ShowVersions() {
    const CDuiString path = GetExeFolder() + L"/" + CDuiString(text::Utf8ToWide(kServerVersionFile));
    if (!IsRegularFile(platform::ToFsPath(path.str()))) {
        Message(L"VersionNoFile", L"文件不存在");
    } else {
        ReadServerVersionFile(path);
    }
    // The label is rewritten even after the missing-file message, then with what the fields
    // already hold: "0" until a file has filled them.
    if (CControlUI* label = m_pm.FindControl(L"lab_IndexVersion")) {
        label->SetText(FillTwo(Text(L"VersionLabel", L"当前版本%s，最新版本：%s"), curVersion, maxVersion));
    }
}

// job_ changes only when the task accepted the work. A refused click must not overwrite it, or the
// answer of the job still running would be taken for another kind.
void SoftVersion::StartJob(Job job, BackgroundTask::Job work) {
    // One at a time; a click while one runs is not queued.
    if (task_.Start(m_hWnd, WM_VersionJobDone, std::move(work))) job_ = job;
}

// The order matters: first ask whether the program may end, then start the upgrade, and end the
// program only once that start has succeeded. An unset mayEndProgram counts as permission.
void SoftVersion::StartUpgrade() {
    if (mayEndProgram && !mayEndProgram()) {
        Message(L"VersionBusy", L"A write to the device is running. Start the upgrade when it has ended.");
        return;
    }
    const auto upgrade = platform::GetProgramFolder() / kUpgradeProgram;
    // A missing file yields a default result, so it ends in the same message as a start that
    // failed, and this program keeps running.
    const platform::ProcessResult started =
        IsRegularFile(upgrade) ? platform::StartProgram(upgrade.string(), {}) : platform::ProcessResult{};
    if (!started.started) {
        Message(L"VersionNoUpgrade", L"找不到 Upgrade");
        return;
    }
    // The upgrade replaces the program's files: the program ends, saving first.
    if (endProgram) {
        endProgram();
    } else {
        PostQuitMessage(0);
    }
}

void SoftVersion::OpenDocument() {
    CControlUI* button = m_pm.FindControl(L"btn_OpenPdf");
    if (!button) return;
    // The button's own text is the target, so whatever the skin or a translation puts there
    // decides what opens.
    const std::string target = Narrow(button->GetText());
    // A document of the program folder, or a web address; never a program.
    if (platform::IsHttpUrl(target)) {
        platform::OpenWithDesktop(target);
        return;
    }
    const auto path = platform::GetProgramFolder() / platform::ToFsPath(button->GetText().str());
    // Joining a path with an absolute one drops the program folder, hence the test for a leading
    // '/'. The ".." test looks at the whole text, so it also refuses a name like "a..b.pdf", while
    // "doc/help.pdf" passes.
    const bool inside = !target.empty() && target.front() != '/' && target.find("..") == std::string::npos;
    if (inside && IsRegularFile(path)) {
        platform::OpenWithDesktop(path.string());
    } else {
        OutputDebugStringA("version window: no document " + target + "\n");
    }
}

void SoftVersion::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"closebtn") {
        Close(IDOK);
    } else if (name == L"btn_Online") {
        // This job takes no notice of the cancel flag, so the query runs to its end once started.
        StartJob(Job::Connectivity, [](const std::atomic<bool>&) {
            return static_cast<WPARAM>(platform::QueryConnectivity());
        });
    } else if (name == L"btn_DownVersion") {
        // The file is read again on each click, so a changed address is used without reopening the
        // window.
        ReadLocalVersionFile(GetExeFolder() + L"/Version/LocalVersion.json");
        const std::string url = Narrow(serverCenterUrl);
        if (!platform::IsHttpUrl(url)) return;   // "0" while no local file named one
        // The size limit goes into a copy, which leaves httpOptions as the creator set it for the
        // other download.
        platform::HttpOptions options = httpOptions;
        options.maxBytes = MAX_VERSION_FILE_BYTES;
        const auto folder = platform::GetProgramFolder();
        StartJob(Job::ServerVersion, [url, options, folder](const std::atomic<bool>& cancel) {
            // The captured options are const inside the lambda, so a second copy is needed to
            // attach the cancel flag, which exists only when the job is called.
            platform::HttpOptions o = options;
            o.cancel = &cancel;
            const platform::DownloadResult r = platform::HttpDownload(url, folder, kServerVersionFile, o);
            if (!r.ok) OutputDebugStringA("version window: " + r.error + "\n");
            return static_cast<WPARAM>(r.ok ? 1 : 0);
        });
    } else if (name == L"btn_IndexVersion") {
        ShowVersions();
    } else if (name == L"btn_StartUpdata") {
        StartUpgrade();
    } else if (name == L"btn_TempBtn") {
        if (testDownloadUrl.empty()) return;
        platform::HttpOptions options = httpOptions;
        options.maxBytes = MAX_TEST_DOWNLOAD_BYTES;
        const CDuiString address(text::Utf8ToWide(testDownloadUrl));
        const CDuiString folder = GetExeFolder() + kTestDownloadFolder;
        StartJob(Job::TestDownload, [address, folder, options](const std::atomic<bool>& cancel) {
            platform::HttpOptions o = options;
            o.cancel = &cancel;
            return static_cast<WPARAM>(DownloadToFolder(address, folder, o).IsEmpty() ? 0 : 1);
        });
    } else if (name == L"btn_OpenPdf") {
        OpenDocument();
    }
}

// Only the connectivity answer is shown. The downloads end without a message here; the server's
// version appears when btn_IndexVersion is clicked.
LRESULT SoftVersion::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg != WM_VersionJobDone) return 0;
    bHandled = true;
    if (job_ == Job::Connectivity) {
        // A check that cannot tell counts as connected.
        const auto state = static_cast<platform::Connectivity>(wParam);
        if (state == platform::Connectivity::NotConnected) {
            Message(L"VersionOffline", L"无网");
        } else {
            Message(L"VersionOnline", L"有网");
        }
    }
    return 0;
}
