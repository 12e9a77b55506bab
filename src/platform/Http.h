#pragma once
// HTTP through libcurl: one GET whose body comes back as a string, and a
// download into a file. Only http and https addresses are fetched (redirects
// too), TLS certificates are always verified, every request has a connect and
// a total time limit, and a reply larger than its cap is refused. Both calls
// block: callers run them on a worker thread and post the result back.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

struct HttpOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    // Larger bodies (or downloads) are refused.
    std::size_t maxBytes = 64 * 1024;
    bool followRedirects = false;
    long maxRedirects = 50;
    bool tcpKeepAlive = false;
    // Set from another thread to abort a running request.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
    bool completed = false;   // the transfer ran to its end (whatever the status)
    long status = 0;          // the HTTP status; 0 when none came back
    std::string body;
    std::string error;        // why it did not complete
};

// Where a body goes while it arrives, with its cap.
struct CurlBody {
    std::string text;
    std::size_t cap = 0;
    bool overflow = false;
};

// libcurl's write callback for a CurlBody: appends size x count bytes and
// takes them all, or none (which ends the transfer) once the cap would be passed.
std::size_t AppendCurlBody(char* data, std::size_t size, std::size_t count, void* target);

HttpResult HttpGet(const std::string& url, const HttpOptions& options);

struct DownloadResult {
    bool ok = false;
    long status = 0;
    std::filesystem::path path;   // the file written, when ok
    std::string error;
};

// Fetches url into folder/fileName (the folder is created when missing). The
// data goes to a temporary file in that folder, renamed into place only once
// the transfer completed with a 2xx status; otherwise nothing is left behind
// and an older file of that name stays as it was. fileName must be a plain name.
// Redirects are followed (at most options.maxRedirects, http and https only).
DownloadResult HttpDownload(const std::string& url, const std::filesystem::path& folder, const std::string& fileName,
                            const HttpOptions& options);

// The last path segment of an address (query and fragment dropped,
// percent-decoded) when it is a plain file name: not empty, not "." or "..",
// no separator, no control character, at most 255 bytes. "" otherwise.
std::string PlainFileNameFromUrl(const std::string& url);
bool IsPlainFileName(const std::string& name);

// Percent-encodes everything but letters, digits and "-._~", so a text can
// stand as one path segment.
std::string UrlEscape(const std::string& text);

// True for an absolute http or https address libcurl can parse.
bool IsHttpUrl(const std::string& url);

// libcurl's global set-up, once per process; HttpGet and HttpDownload call it.
void HttpGlobalInit();

} // namespace platform
