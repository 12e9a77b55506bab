/*
 * Asks the update service whether a newer version is offered, and starts the separate updater
 * program or shows its window. The check runs in one line: the version file gives the address,
 * Set.ini gives the time limits, and the JSON reply is reduced to yes or no. Failures on the way
 * are logged or dropped and read as no update. Launching is independent of the check and does not
 * use its result.
 */
#include "preferences/AutoUpdate.h"

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/JsonDepth.h"
#include "platform/Process.h"
#include "platform/WindowSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

constexpr int HTTP_STATUS_OK = 200;
constexpr int UPDATE_CODE_OK = 200;
constexpr long DEFAULT_CONNECT_TIMEOUT_MS = 10000;
constexpr long DEFAULT_TOTAL_TIMEOUT_MS = 30000;
constexpr long MAX_TIMEOUT_MS = 300000;
constexpr std::size_t MAX_REPLY_BYTES = 64 * 1024;

// Missing, zero and negative values give the fallback, and larger ones are capped. For TimeoutMs,
// -5 gives 30000 and 500000 gives 300000.
long TimeoutSetting(const std::wstring& setIni, const wchar_t* key, long fallback) {
    const long value = IniReadInt(setIni, L"Update", key, 0);
    return value > 0 ? std::min(value, MAX_TIMEOUT_MS) : fallback;
}

bool ShowUpdaterWindow() {
    platform::WindowSystem* ws = platform::GetWindowSystem();
    if (!ws) return false;
    // The updater may still be opening its window: one more look.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const std::uint64_t window = ws->FindTopLevelWindow(kUpdaterWindowClass, kUpdaterWindowTitle)) {
            return ws->ShowTopLevelWindow(window);
        }
    }
    return false;
}

} // namespace

std::optional<UpdaterVersionInfo> ReadUpdaterVersionInfo() {
    const auto path = platform::GetProgramFolder() / "AutoUpdate" / "res" / "version" / "VersionInfo.json";
    std::string data;
    if (!platform::ReadWholeFile(path, data)) return std::nullopt;
    try {
        // Bad syntax, a missing key and a value of the wrong type all throw classes derived from
        // json::exception, so one handler covers the parse and the three reads. The result is
        // complete or absent, never half filled.
        const nlohmann::json doc = nlohmann::json::parse(platform::JsonTextWithinDepth(data));
        UpdaterVersionInfo info;
        info.productName = doc.at("product_name").get<std::string>();
        info.version = doc.at("version").get<std::string>();
        info.updateUrl = doc.at("update_url").get<std::string>();
        return info;
    } catch (const nlohmann::json::exception& e) {
        ConsoleOutput(std::string(e.what()) + "\n");
        return std::nullopt;
    }
}

std::string UpdateQueryAddress(const UpdaterVersionInfo& info) {
    // No slash is put between the first two parts, so updateUrl has to bring its own. A slash
    // inside the name or version is encoded and cannot add a path level.
    return info.updateUrl + platform::UrlEscape(info.productName) + "/" + platform::UrlEscape(info.version);
}

platform::HttpOptions UpdateHttpOptions() {
    const std::wstring setIni = platform::FromFsPath(platform::GetProgramFolder() / "res" / "Set.ini");
    platform::HttpOptions options;
    options.connectTimeoutMs = TimeoutSetting(setIni, L"ConnectTimeoutMs", DEFAULT_CONNECT_TIMEOUT_MS);
    options.totalTimeoutMs = TimeoutSetting(setIni, L"TimeoutMs", DEFAULT_TOTAL_TIMEOUT_MS);
    options.maxBytes = MAX_REPLY_BYTES;
    return options;
}

bool CheckServerForUpdate(const std::atomic<bool>* cancel) {
    const std::optional<UpdaterVersionInfo> info = ReadUpdaterVersionInfo();
    if (!info) return false;
    platform::HttpOptions options = UpdateHttpOptions();
    options.maxRedirects = 50;
    options.followRedirects = false;
    options.tcpKeepAlive = true;
    // The flag is handed over as a pointer, so it must outlive this blocking call. Null means the
    // caller offers no way to cancel.
    options.cancel = cancel;
    const platform::HttpResult reply = platform::HttpGet(UpdateQueryAddress(*info), options);
    if (!reply.completed) {
        OutputDebugStringA("update check: " + reply.error + "\n");
        return false;
    }
    // Redirects are not followed, so a 3xx answer ends here as no update.
    if (reply.status != HTTP_STATUS_OK) return false;
    try {
        const nlohmann::json doc = nlohmann::json::parse(platform::JsonTextWithinDepth(reply.body));
        // The service reports its own code inside the body, apart from the HTTP status; both must
        // be 200 before the total counts.
        if (doc.at("code").get<long long>() != UPDATE_CODE_OK) return false;
        return doc.at("data").at("total").get<long long>() > 0;
    } catch (const nlohmann::json::exception& e) {
        ConsoleOutput(std::string(e.what()) + "\n");
        return false;
    }
}

void LaunchAutoUpdate() {
    const std::vector<int> running = platform::FindProcessesByName(kUpdaterName);
    if (!running.empty()) {
        // A process already found rules out a second start, even when its window cannot be shown;
        // that result is ignored.
        if (running.front() > 0) ShowUpdaterWindow();
        return;
    }
    const auto updater = platform::GetProgramFolder() / "AutoUpdate" / kUpdaterName;
    // A failed start is only logged, since the function returns nothing to its caller.
    const platform::ProcessResult started = platform::StartProgram(updater.string(), {});
    if (!started.started) OutputDebugStringA("update: the updater did not start: " + started.error + "\n");
}
