/*
 * Joins two ways of showing an icon, a StatusNotifierItem and an XEmbed icon, behind one
 * TrayBackend. AddIcon and RemoveIcon record what the window wants, and Update compares that with
 * the hosts present and shows or hides each side to match. Both sides call Update when their host
 * changes, and send clicks to Deliver, which forwards them to the recorded window.
 */
#include "platform/Tray.h"
#include "platform/TrayStatusNotifier.h"
#include "platform/TrayXEmbed.h"

#include "platform/Diagnostics.h"

#include <cstdlib>

namespace platform {

namespace {

// One icon, shown by the StatusNotifierWatcher when one runs, else by the X
// system tray when one runs; it moves between them as they come and go.
class DesktopTray : public TrayBackend {
public:
    bool Open(const DesktopTrayOptions& options) {
        if (options.useBus) {
            // The callbacks capture this, so the object must keep its address while either
            // connection lives; OpenDesktopTray therefore creates it on the heap before calling
            // Open.
            StatusNotifierItem::Callbacks c{[this] { Update(); },
                                            [this](UINT m, std::optional<POINT> at) { Deliver(m, at); }};
            sni_ = StatusNotifierItem::Open(options.busAddress, std::move(c));
        }
        if (options.useX11) {
            XEmbedTrayIcon::Callbacks c{[this] { Update(); },
                                        [this](UINT m, std::optional<POINT> at) { Deliver(m, at); }};
            const char* env = std::getenv("DISPLAY");
            const std::string display = !options.display.empty() ? options.display : env ? env : "";
            if (!display.empty()) xembed_ = XEmbedTrayIcon::Open(display, std::move(c));
        }
        return sni_ || xembed_;
    }

    bool AddIcon(HWND window, UINT iconId, const std::wstring& tip, UINT callbackMessage,
                 const TrayImage& image) override {
        // The request is stored even when no host can show it and the result is false, so a later
        // host change lets Update show the icon without another AddIcon.
        wanted_ = window != nullptr;
        window_ = window;
        iconId_ = iconId;
        tip_ = tip;
        message_ = callbackMessage;
        image_ = image;
        Update();
        return Shown(window, iconId);
    }

    void RemoveIcon(HWND window, UINT iconId) override {
        if (!wanted_ || window != window_ || iconId != iconId_) return;
        wanted_ = false;
        Update();
    }

    bool Shown(HWND window, UINT iconId) const override {
        return wanted_ && window == window_ && iconId == iconId_ &&
               ((sni_ && sni_->Showing()) || (xembed_ && xembed_->Docked()));
    }

private:
    void Update() {
        // Without this guard, a callback fired from inside Show or Hide would start a second pass
        // over half-changed state.
        if (updating_) return;   // a host change seen while showing
        updating_ = true;
        const bool viaBus = wanted_ && sni_ && sni_->HostPresent();
        if (viaBus) {
            if (xembed_) xembed_->Hide();
            sni_->Show(tip_, image_);
        } else {
            if (sni_) sni_->Hide();
            if (wanted_ && xembed_ && xembed_->HostPresent()) xembed_->Show(tip_, image_);
            else if (xembed_) xembed_->Hide();
        }
        // Asked again after the calls above, because a Show can fail although its host is present.
        const bool shown = (sni_ && sni_->Showing()) || (xembed_ && xembed_->Docked());
        if (wanted_ && !shown) {
            ReportNoTray();
            // A watcher that refused us still counts as present: try the X tray.
            if (viaBus && xembed_ && xembed_->HostPresent()) xembed_->Show(tip_, image_);
        }
        updating_ = false;
    }

    void Deliver(UINT mouseMessage, std::optional<POINT> at) {
        // An event that arrives after RemoveIcon is dropped here.
        if (wanted_ && window_) SendTrayEvent(window_, message_, mouseMessage, at);
    }

    std::unique_ptr<StatusNotifierItem> sni_;
    std::unique_ptr<XEmbedTrayIcon> xembed_;
    bool wanted_ = false;
    bool updating_ = false;
    HWND window_ = nullptr;
    UINT iconId_ = 0;
    UINT message_ = 0;
    std::wstring tip_;
    TrayImage image_;
};

} // namespace

std::unique_ptr<TrayBackend> OpenDesktopTray(const DesktopTrayOptions& options) {
    auto tray = std::make_unique<DesktopTray>();
    if (!tray->Open(options)) return nullptr;
    return tray;
}

} // namespace platform
