#pragma once
// The keyboard's sleep-time pop-up: a slider and an edit for the minutes, kept
// in res\Set.ini [Set] SleepTime and sent to the main window, which writes it
// to the keyboard. The object deletes itself when its window is destroyed.
#include "keyboard/page/KeyboardPage.h"
#include "messages/PreferenceValues.h"
#include "ui/WindowImplBase.h"

#include <functional>

class CKBSpecialFuncSet : public WindowImplBase {
public:
    // The flags are the keyboard page's; they must outlive the owner window.
    CKBSpecialFuncSet(HWND owner, const SharedIntFlag* applyBusy, const int* slotSwitchPending);

    LPCTSTR GetWindowClassName() const override { return L"KBSpecialFuncSet"; }
    CDuiString GetSkinFile() override { return L"KBSpecialFuncSet.xml"; }
    void InitWindow() override {}
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hWnd) override;

    // Runs when the window is gone, before the object deletes itself, so the
    // owner can drop its pointer.
    std::function<void()> onDestroyed;

    HWND owner = nullptr;
    CDuiString iniPath;
    int minutes = SLEEP_TIME_MIN;
    const SharedIntFlag* applyBusyFlag = nullptr;
    const int* slotSwitchFlag = nullptr;

private:
    void OnWindowInit();
    void OnSlider(bool finished);
    void OnEditCommit();
    // Shows minutes in the value label, the edit and the slider, and stores it.
    void ShowAndStore();
    void SendMinutes();
    bool OwnerBusy() const;
};
