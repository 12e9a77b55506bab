#pragma once
// The version window: reads the local version file, downloads the server's
// version file, shows the current and the latest version, checks the internet
// connection and starts the upgrade program (after which the program ends).
// Downloads and the connection check run off the UI thread; their answers come
// back as WM_VersionJobDone.
#include "platform/Http.h"
#include "preferences/BackgroundTask.h"
#include "ui/WindowImplBase.h"

#include <functional>
#include <utility>
#include <vector>

class SoftVersion : public WindowImplBase {
public:
    CDuiString serverCenterUrl = L"0";
    CDuiString curVersion = L"0";
    CDuiString maxVersion = L"0";

    // Given by the creator.
    // Texts by key (the language file's), the window's own texts where a key is missing.
    std::vector<std::pair<CDuiString, CDuiString>> texts;
    // Shows a message box over the window; without it the plain system box.
    std::function<void(HWND owner, const CDuiString& title, const CDuiString& text)> showMessage;
    // False while the program must not end (a device write runs).
    std::function<bool()> mayEndProgram;
    // Ends the program the usual way (profile saved, tray icon removed).
    std::function<void()> endProgram;
    // The address "btn_TempBtn" fetches; empty hides the button.
    std::string testDownloadUrl;
    platform::HttpOptions httpOptions;

    LPCTSTR GetWindowClassName() const override { return L"SoftVersion"; }
    CDuiString GetSkinFile() override { return L"SoftVersion.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    void ReadLocalVersionFile(const CDuiString& path);
    void ReadServerVersionFile(const CDuiString& path);
    void ShowVersions();

    // The job running or last run, for the answer that comes back.
    enum class Job { None, ServerVersion, TestDownload, Connectivity };
    Job RunningJob() const { return job_; }
    bool JobRunning() const { return task_.Running(); }

private:
    CDuiString Text(const wchar_t* key, const wchar_t* fallback) const;
    void Message(const wchar_t* key, const wchar_t* fallback);
    void StartJob(Job job, BackgroundTask::Job work);
    void StartUpgrade();
    void OpenDocument();

    Job job_ = Job::None;
    BackgroundTask task_;
};

// The program folder, without a trailing separator.
CDuiString GetExeFolder();

// Downloads address into folder under the address's last path segment, which
// must be a plain file name; the folder is created when missing. The local
// path on success, "" when nothing was stored.
CDuiString DownloadToFolder(const CDuiString& address, const CDuiString& folder, const platform::HttpOptions& options);
