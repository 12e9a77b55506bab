#pragma once
// The step editor: a modal pop-up in which one step of a macro is edited, or a
// step to insert is prepared: a key (captured from the keyboard), a mouse
// button or a relative move, its state or direction and its delay. It answers
// its parent with WM_MacSetClose (index, row) or WM_MacSetCancel and closes.
// The object deletes itself when its window is destroyed; the key capture
// hook goes with it.
#include "macro/MacroData.h"
#include "platform/Text.h"
#include "ui/WindowImplBase.h"

#include <functional>
#include <utility>
#include <vector>

class MacroStore;

inline constexpr int STEP_DELAY_LIMIT = 50000;
// Moves travel to the device as signed 16-bit distances.
inline constexpr int STEP_MOVE_LIMIT = 32767;

class CPopMacroSetWnd : public WindowImplBase {
public:
    CPopMacroSetWnd() = default;
    ~CPopMacroSetWnd() override;

    std::vector<std::pair<CDuiString, CDuiString>> popupTexts;   // [MacroPopUI]
    int capturedScan = 30;
    MacroStepRow row;
    MacroStore* store = nullptr;
    int rowIndex = -1;
    bool capturing = false;
    // The program's own control types (the main window's builder callback).
    std::function<CControlUI*(const wchar_t* tag)> controlFactory;
    // Told (with the pop-up as parent) when the capture cannot take the keyboard.
    std::function<void(HWND parent)> keyboardBusy;

    LPCTSTR GetWindowClassName() const override { return L"CPopMacroSetWnd"; }
    CDuiString GetSkinFile() override { return L"popmacroset.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LPCTSTR QueryControlText(LPCTSTR name) override;

    void ShowStep(const MacroStepRow& step, MacroStore* macroStore, int index);

private:
    CControlUI* Find(const wchar_t* name) { return m_pm.FindControl(name); }
    int ListSelection(const wchar_t* name);
    void SelectInList(const wchar_t* name, int index);
    bool IsChecked(const wchar_t* name);
    void SetChecked(const wchar_t* name, bool checked);
    void ShowControlsForKind();
    void SetMoveDirection(int state);
    void ReadStepFromControls();
    void Apply();
    void Cancel();
    bool StartCapture();
    void EndCapture();
    void OnCapturedKey(int scan, bool keepScan);
    void NormaliseNumberEdit(const wchar_t* name, unsigned limit);
    void ReloadOwnTexts();
    CDuiString PopupText(const wchar_t* key) const;

    bool answered_ = false;
};
