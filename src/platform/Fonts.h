#pragma once
// Private fonts: fonts the program installs for itself while it runs. The four
// steps keep the order the shell relies on (a resource file that describes the
// font, the font added, then removed, then the resource file deleted), and each
// step reports success so that the caller only goes on, or announces a change,
// when it worked.
//
// The Linux backend uses fontconfig application fonts, which are private to the
// process: no resource file is needed there and no other program is told.
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class FontBackend {
public:
    virtual ~FontBackend() = default;
    // A hidden font resource file at resourceFile for the font file fontFile.
    virtual bool CreateFontResourceFile(const std::wstring& resourceFile, const std::wstring& fontFile) = 0;
    virtual bool AddFontResource(const std::wstring& fontFile) = 0;
    virtual bool RemoveFontResource(const std::wstring& fontFile) = 0;
    virtual bool DeleteFontResourceFile(const std::wstring& resourceFile) = 0;
    // Tells the windows that the set of fonts changed.
    virtual void BroadcastFontChange() = 0;
};

// The backend in force: fontconfig unless a test installed another. The caller
// keeps ownership; nullptr returns to fontconfig.
FontBackend& GetFontBackend();
void SetFontBackend(FontBackend* backend);

// Test fake: records every call as text ("create <res> <font>", "add <font>",
// "remove <font>", "delete <res>", "broadcast") and fails the calls it is told to.
class RecordingFontBackend : public FontBackend {
public:
    bool CreateFontResourceFile(const std::wstring& resourceFile, const std::wstring& fontFile) override;
    bool AddFontResource(const std::wstring& fontFile) override;
    bool RemoveFontResource(const std::wstring& fontFile) override;
    bool DeleteFontResourceFile(const std::wstring& resourceFile) override;
    void BroadcastFontChange() override;

    // Calls whose recorded text starts with prefix fail ("add ./res/Font/A.ttf").
    void FailCallsStartingWith(const std::wstring& prefix);
    std::vector<std::wstring> Calls() const;
    std::vector<std::wstring> Installed() const;   // added and not yet removed
    void Clear();

private:
    bool Record(std::wstring call);

    mutable std::mutex mutex_;
    std::vector<std::wstring> calls_;
    std::vector<std::wstring> failing_;
    std::vector<std::wstring> installed_;
};

// Installs a backend for the life of the object.
class ScopedFontBackend {
public:
    explicit ScopedFontBackend(FontBackend* backend) { SetFontBackend(backend); }
    ~ScopedFontBackend() { SetFontBackend(nullptr); }
    ScopedFontBackend(const ScopedFontBackend&) = delete;
    ScopedFontBackend& operator=(const ScopedFontBackend&) = delete;
};

} // namespace platform
