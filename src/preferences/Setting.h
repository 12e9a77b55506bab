#pragma once
// The preferences window: language, start with the session, the close button's
// choice, the DPI pop-up, the mouse's power options, the lighting switch, the
// charge count, links and the update check. Every change goes into res/Set.ini
// at once and to the owner (the main window) as one of its messages. The main
// window also builds a bare object at start-up only to bring the auto-start
// entry in line with [Set]. The window's object deletes itself when its window
// is destroyed.
#include "messages/PreferenceValues.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/WindowImplBase.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// While the keyboard is being written, a committed sleep or power-down time
// waits and is tried again on this timer.
inline constexpr UINT_PTR SETTING_RETRY_TIMER = 1;
inline constexpr std::uint32_t SETTING_RETRY_MS = 200;

class Setting : public WindowImplBase {
public:
    std::vector<std::pair<CDuiString, CDuiString>> controlTexts;
    HWND owner = nullptr;
    CDuiString settingsPath;
    int closeOption = 0;
    int remind = 0;
    int languageIndex = 0;
    std::uint8_t dpiPopEn = 0;
    int autoOpen = 0;
    int autoHide = 0;
    int savePowerSelect = 0;
    int straightLineCorrect = 0;
    int rippleCtrl = 0;
    int lodHeight = 0;
    int sleepTime = 0;
    int pdTime = 0;
    std::uint8_t chargeCount = 0;
    CDuiString chargeText;
    int loading = 0;
    // The keyboard page's flags; they outlive the window (the page lives in the
    // main window, which owns this one).
    const std::atomic<int>* keyboardApplyBusy = nullptr;
    const int* keyboardSlotSwitchPending = nullptr;
    int overallLightControl = 0;
    int redPoint = 0;

    LPCTSTR GetWindowClassName() const override { return L"setting"; }
    CDuiString GetSkinFile() override { return L"setting.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;
    void Notify(TNotifyUI& msg) override;
    LPCTSTR QueryControlText(LPCTSTR name) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

    void LoadSettings();
    // Start with the session on or off under the entry name: 1 done, 0 failed,
    // -1 (switching off only) when there was no entry. The entry starts this
    // program, with "-silent" while autoHide is set.
    int SetAutoStart(bool on, const CDuiString& name);

private:
    void OnSelectChanged(const CDuiString& name);
    void OnClick(TNotifyUI& msg) override;
    void OnSliderChanged(const CDuiString& name, bool finished);
    void OnEditCommitted(const CDuiString& name);
    void ToggleAutoOpen();
    void ToggleAutoHide();
    void OpenLink(const CDuiString& name);
    void ReadChargeCount();
    // Shows value in the slider, its value label and its edit.
    void ShowTime(const wchar_t* slider, const wchar_t* label, const wchar_t* edit, int value);
    // Sends the sleep or power-down time unless the keyboard is busy; a held
    // back value is sent by the retry timer once it is free.
    void SendTime(UINT message, int value);
    void RetryHeldTimes();
    bool KeyboardBusy() const;
    void Raise();
    void WriteSet(const wchar_t* key, int value);
    void SetOption(const wchar_t* name, bool selected);
    bool OptionSelected(const wchar_t* name);
    void SetEnabled(const wchar_t* name, bool enabled);
    void SetVisible(const wchar_t* name, bool visible);
    void SetText(const wchar_t* name, const CDuiString& text);

    // Last value handed to the owner, so that an edit's Return and its focus
    // loss that follows send one message; -1 before any.
    int sentSleep_ = -1;
    int sentPowerDown_ = -1;
    bool sleepHeld_ = false;
    bool powerDownHeld_ = false;
};

// "lan_cn", "lan_en", ... by language index; any other index "lan_en".
CDuiString LanguageCodeForIndex(int index);

// A link from the preferences file opens only as an absolute http or https
// address without blanks or control characters, so no text in the file can make
// the desktop's opener run a program or open a local file.
bool IsOpenableLink(const std::wstring& address);
