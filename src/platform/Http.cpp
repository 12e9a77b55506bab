/*
 * Fetches addresses with libcurl into memory or into a file, and checks or builds the names and
 * addresses involved. HttpGet and HttpDownload both prepare a handle through SetCommonOptions,
 * then add a write callback that stops the transfer at the size cap. The libcurl result, the
 * callback's flag and the HTTP status together decide what the caller gets.
 */
#include "platform/Http.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kAllowedProtocols = "http,https";
constexpr std::size_t kMaxFileNameBytes = 255;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A non-zero return makes libcurl abort the transfer. The flag is the caller's own atomic, so it
// must outlive the request.
int AbortWhenCancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel && cancel->load() ? 1 : 0;
}

// The options every request shares; false when libcurl refuses one of them.
bool SetCommonOptions(CURL* h, const std::string& url, const HttpOptions& options, std::string& error) {
    // After the first refusal the && chain skips the remaining options, and the request is not
    // sent.
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // The value 2 makes libcurl check that the certificate was issued for the host being
    // contacted.
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // Worker threads: no signals for the resolver's time limit.
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.maxRedirects) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, options.tcpKeepAlive ? 1L : 0L) == CURLE_OK;
    // Refuses a body whose announced size is too large. When no size is announced, the write
    // callbacks still keep the cap.
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes)) == CURLE_OK;
    if (options.cancel) {
        // libcurl calls the progress function only while NOPROGRESS is 0, so cancelling depends on
        // this line.
        ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFODATA, options.cancel) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L) == CURLE_OK;
    }
    if (!ok) error = "the request could not be set up";
    return ok;
}

long ResponseCode(CURL* h) {
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    return status;
}

struct FileSink {
    int fd = -1;
    std::size_t written = 0;
    std::size_t cap = 0;
    bool failed = false;
};

// Takes a chunk whole or refuses it: with a cap of 100 and 90 written, 16 more bytes are turned
// down. Returning less than was offered makes libcurl end the transfer with a write error.
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* target) {
    auto* sink = static_cast<FileSink*>(target);
    const std::size_t n = size * count;
    if (sink->written + n > sink->cap) {
        sink->failed = true;
        return 0;
    }
    std::size_t done = 0;
    while (done < n) {
        // write may take only part of the data or be interrupted by a signal, so the loop goes on
        // until the chunk is out.
        const ssize_t r = ::write(sink->fd, data + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            sink->failed = true;
            return 0;
        }
        done += static_cast<std::size_t>(r);
    }
    sink->written += n;
    return n;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHexDigit accepts; anything else would give a meaningless number.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Percent-decoding that fails on a broken escape instead of guessing.
bool PercentDecode(const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must exist: in "a%2" the escape starts at 1, and 1 + 2 reaches the size 3,
        // so it fails. "%41" gives 4 * 16 + 1 = 65, an "A".
        if (i + 2 >= in.size() || !IsHexDigit(in[i + 1]) || !IsHexDigit(in[i + 2])) return false;
        out += static_cast<char>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
        i += 2;
    }
    return true;
}

} // namespace

void HttpGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

std::size_t AppendCurlBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<CurlBody*>(target);
    const std::size_t n = size * count;
    if (body->text.size() + n > body->cap) {
        // Lets HttpGet tell a reply over the cap from other write errors.
        body->overflow = true;
        return 0;
    }
    body->text.append(data, n);
    return n;
}

// An HTTP error status still counts as completed: a 404 returns its status and its body, so
// callers must check the status themselves.
HttpResult HttpGet(const std::string& url, const HttpOptions& options) {
    HttpGlobalInit();
    HttpResult result;
    Easy h(curl_easy_init());
    if (!h) {
        result.error = "no HTTP handle";
        return result;
    }
    CurlBody body;
    body.cap = options.maxBytes;
    if (!SetCommonOptions(h.get(), url, options, result.error)) return result;
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, AppendCurlBody);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(h.get());
    // Read before the result is checked, so a transfer that broke off after the headers still
    // reports its status.
    result.status = ResponseCode(h.get());
    if (code != CURLE_OK) {
        result.error = body.overflow || code == CURLE_FILESIZE_EXCEEDED ? "the reply is larger than allowed"
                                                                        : curl_easy_strerror(code);
        return result;
    }
    result.completed = true;
    result.body = std::move(body.text);
    return result;
}

// The name, folder, handle and options are dealt with before the temporary file exists, so those
// early returns have nothing to clean up.
DownloadResult HttpDownload(const std::string& url, const std::filesystem::path& folder, const std::string& fileName,
                            const HttpOptions& options) {
    HttpGlobalInit();
    DownloadResult result;
    if (!IsPlainFileName(fileName)) {
        result.error = "not a plain file name";
        return result;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This check decides, not the error from create_directories, so a folder that already exists
    // is fine.
    if (!std::filesystem::is_directory(folder, ec)) {
        result.error = "the folder cannot be made";
        return result;
    }
    Easy h(curl_easy_init());
    if (!h) {
        result.error = "no HTTP handle";
        return result;
    }
    HttpOptions downloadOptions = options;
    downloadOptions.followRedirects = true;
    if (!SetCommonOptions(h.get(), url, downloadOptions, result.error)) return result;
    // Makes libcurl fail on a status of 400 or more, so an error page is not saved as the file.
    curl_easy_setopt(h.get(), CURLOPT_FAILONERROR, 1L);

    const std::string suffix = ".download";
    // For "a.bin" the pattern is ".a.bin.XXXXXX.download". Being in the target folder keeps the
    // later rename within one directory, where it can replace the old file in one step.
    std::string temp = (folder / ("." + fileName + ".XXXXXX" + suffix)).string();
    // mkostemps writes the chosen name over the X characters, so it needs a writable buffer ending
    // in a null.
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    FileSink sink;
    sink.cap = options.maxBytes;
    // The suffix length tells mkostemps where the X characters end. O_CLOEXEC keeps the descriptor
    // from programs started meanwhile.
    sink.fd = mkostemps(templ.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (sink.fd < 0) {
        result.error = "the file cannot be created";
        return result;
    }
    temp.assign(templ.data());
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(h.get());
    result.status = ResponseCode(h.get());
    // FAILONERROR does not cover statuses below 400, so a 304, for example, is turned down here.
    bool ok = code == CURLE_OK && !sink.failed && result.status >= 200 && result.status < 300;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && ::fsync(sink.fd) == 0;
    // close comes first in the expression so that it runs even when ok is already false.
    ok = ::close(sink.fd) == 0 && ok;
    const std::filesystem::path target = folder / fileName;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
        result.ok = true;
        result.path = target;
        return result;
    }
    ::unlink(temp.c_str());
    if (code != CURLE_OK) {
        result.error = sink.failed || code == CURLE_FILESIZE_EXCEEDED ? "the download failed or is larger than allowed"
                                                                      : curl_easy_strerror(code);
    } else {
        result.error = "the download was not stored";
    }
    return result;
}

// Without separators and "..", a name joined to a folder stays directly inside it. Bytes from 0x80
// up are allowed, so UTF-8 names pass; the unsigned cast keeps them from looking like control
// characters.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileNameBytes) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// The path "/a/b%20c.zip" gives "b c.zip". The name is checked after decoding, so a "%2F" that
// turns into a slash is refused.
std::string PlainFileNameFromUrl(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return "";
    char* rawPath = nullptr;
    if (curl_url_get(u.get(), CURLUPART_PATH, &rawPath, 0) != CURLUE_OK || !rawPath) return "";
    const std::string path(rawPath);
    // libcurl allocated the string, so it is copied first and then released with curl_free.
    curl_free(rawPath);
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name;
    if (!PercentDecode(last, name) || !IsPlainFileName(name)) return "";
    return name;
}

// Works byte by byte: a space becomes "%20", and a two-byte UTF-8 letter C3 A9 becomes "%C3%A9". A
// "%" is escaped as well, so text that is already escaped gets escaped again.
std::string UrlEscape(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a negative char would index outside the hex table.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    return out;
}

// No guessing flags are passed to the parser, so an address without a scheme is refused.
bool IsHttpUrl(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return false;
    const std::string s(scheme);
    curl_free(scheme);
    return s == "http" || s == "https";
}

} // namespace platform
