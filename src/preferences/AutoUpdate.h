#pragma once
// The update path: an optional online check of the updater's version file
// against the update service, and starting (or bringing forward) the updater,
// a companion program in the program folder. Nothing downloaded is run here.
#include "platform/Http.h"

#include <atomic>
#include <optional>
#include <string>

// AutoUpdate/res/version/VersionInfo.json of the program folder.
struct UpdaterVersionInfo {
    std::string productName;
    std::string version;
    std::string updateUrl;
};
std::optional<UpdaterVersionInfo> ReadUpdaterVersionInfo();

// update_url directly followed by the product name, "/" and the version (the
// two of them percent-encoded, so they stay path text).
std::string UpdateQueryAddress(const UpdaterVersionInfo& info);

// Time limits and reply cap of the program's own requests: [Update]
// ConnectTimeoutMs and TimeoutMs of res/Set.ini, defaults when unset.
platform::HttpOptions UpdateHttpOptions();

// True when the update service answers status 200 with {"code": 200,
// "data": {"total": > 0}}; anything else (no version file, no reply, another
// status, a reply that is not that JSON) is no update. Blocks: run it off the
// UI thread.
bool CheckServerForUpdate(const std::atomic<bool>* cancel = nullptr);

// The updater's executable and the name it runs under.
inline constexpr const char* kUpdaterName = "AutoUpdate";
// Its window, looked for when it already runs.
inline constexpr const char* kUpdaterWindowClass = "CZelMainWnd";
inline constexpr const wchar_t* kUpdaterWindowTitle = L"AutoUpdate";

// Brings a running updater's window forward, or starts the updater without
// arguments when none of this user's processes runs under its name.
void LaunchAutoUpdate();
