#include "platform/Fonts.h"

#include "platform/Files.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>

namespace platform {

namespace {

// fontconfig can add application fonts but only drop them all at once, so the
// backend keeps the list and adds the others again after a removal.
class FontconfigBackend : public FontBackend {
public:
    // Hands fontconfig's memory back at exit, so that leak checkers see none.
    // Whoever else uses fontconfig must be done with it by then.
    ~FontconfigBackend() override {
        if (used_) FcFini();
    }

    bool CreateFontResourceFile(const std::wstring&, const std::wstring& fontFile) override {
        // Nothing to describe for fontconfig; the font file has to be there.
        std::error_code ec;
        return fs::is_regular_file(ToFsPath(fontFile, true), ec);
    }

    bool AddFontResource(const std::wstring& fontFile) override {
        std::lock_guard<std::mutex> l(mutex_);
        const std::string path = ToFsPath(fontFile, true).string();
        used_ = true;
        if (!AddToConfig(path)) return false;
        added_.push_back(path);
        return true;
    }

    bool RemoveFontResource(const std::wstring& fontFile) override {
        std::lock_guard<std::mutex> l(mutex_);
        const std::string path = ToFsPath(fontFile, true).string();
        auto it = std::find(added_.begin(), added_.end(), path);
        if (it == added_.end()) return false;
        added_.erase(it);
        FcConfigAppFontClear(nullptr);
        for (const std::string& other : added_) AddToConfig(other);
        return true;
    }

    bool DeleteFontResourceFile(const std::wstring&) override { return true; }

    // Application fonts are private to the process; our windows pick them up at
    // their next font lookup.
    void BroadcastFontChange() override {}

private:
    // Counts the fonts before and after: fontconfig accepts files it finds no
    // font in.
    static bool AddToConfig(const std::string& path) {
        FcConfig* config = FcConfigGetCurrent();
        if (!config) return false;
        const int before = CountAppFonts(config);
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
        return CountAppFonts(config) > before;
    }

    static int CountAppFonts(FcConfig* config) {
        FcFontSet* set = FcConfigGetFonts(config, FcSetApplication);
        return set ? set->nfont : 0;
    }

    std::mutex mutex_;
    std::vector<std::string> added_;
    bool used_ = false;
};

FontconfigBackend& SystemBackend() {
    static FontconfigBackend backend;
    return backend;
}

std::atomic<FontBackend*> g_backend{nullptr};

} // namespace

FontBackend& GetFontBackend() {
    FontBackend* b = g_backend.load();
    return b ? *b : SystemBackend();
}

void SetFontBackend(FontBackend* backend) { g_backend = backend; }

bool RecordingFontBackend::Record(std::wstring call) {
    std::lock_guard<std::mutex> l(mutex_);
    const bool fails = std::any_of(failing_.begin(), failing_.end(),
                                   [&](const std::wstring& prefix) { return call.rfind(prefix, 0) == 0; });
    calls_.push_back(std::move(call));
    return !fails;
}

bool RecordingFontBackend::CreateFontResourceFile(const std::wstring& resourceFile, const std::wstring& fontFile) {
    return Record(L"create " + resourceFile + L" " + fontFile);
}

bool RecordingFontBackend::AddFontResource(const std::wstring& fontFile) {
    if (!Record(L"add " + fontFile)) return false;
    std::lock_guard<std::mutex> l(mutex_);
    installed_.push_back(fontFile);
    return true;
}

bool RecordingFontBackend::RemoveFontResource(const std::wstring& fontFile) {
    if (!Record(L"remove " + fontFile)) return false;
    std::lock_guard<std::mutex> l(mutex_);
    auto it = std::find(installed_.begin(), installed_.end(), fontFile);
    if (it == installed_.end()) return false;
    installed_.erase(it);
    return true;
}

bool RecordingFontBackend::DeleteFontResourceFile(const std::wstring& resourceFile) {
    return Record(L"delete " + resourceFile);
}

void RecordingFontBackend::BroadcastFontChange() { Record(L"broadcast"); }

void RecordingFontBackend::FailCallsStartingWith(const std::wstring& prefix) {
    std::lock_guard<std::mutex> l(mutex_);
    failing_.push_back(prefix);
}

std::vector<std::wstring> RecordingFontBackend::Calls() const {
    std::lock_guard<std::mutex> l(mutex_);
    return calls_;
}

std::vector<std::wstring> RecordingFontBackend::Installed() const {
    std::lock_guard<std::mutex> l(mutex_);
    return installed_;
}

void RecordingFontBackend::Clear() {
    std::lock_guard<std::mutex> l(mutex_);
    calls_.clear();
}

} // namespace platform
