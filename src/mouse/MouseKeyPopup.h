#pragma once
// The button pop-up: the panel in which a function is chosen for one mouse
// button. Its controls are part of the main window's skin; it writes the
// choice into the current profile's button map and tells the owner with
// WM_PopSetValue (1, 1 stored / 2 cancelled).
#include "mouse/MouseDataModel.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <functional>

class CControlUI;
class CPaintManagerUI;
class MacroStore;

class MouseKeyPopup {
public:
    void Init(CControlUI* keyControl, MouseDataModel* model, MacroStore* macroStore, CPaintManagerUI* paintManager,
              HWND owner, const CDuiString& title, const CDuiString& text, const CDuiString& confirmCaption,
              const CDuiString& cancelCaption, int warnArmed);
    void OnNotify(TNotifyUI& msg);

    // The edited entry's code and binding.
    int CurrentCode(CDuiString* grpGuid = nullptr, CDuiString* macGuid = nullptr) const;
    void SelectTabForCode(int code);
    void BuildLists(int code, const CDuiString& grpGuid, const CDuiString& macGuid);
    void SelectCurrentInLists(int code);
    void ClearMacroSelection();
    // False when the button is the profile's last left click.
    bool LeftClickCheck(const CDuiString& buttonName) const;
    // Stores the chosen function; the display name, empty when nothing was stored.
    CDuiString BuildResult();
    void OnPopupClick(const CDuiString& controlName);

    bool macroBound = false;
    int groupIndex = -1;
    int macroIndex = -1;
    CControlUI* tabSwitch = nullptr;
    int ready = 0;
    CPaintManagerUI* paintManager = nullptr;
    int initialCode = 0;
    MacroStore* macroStore = nullptr;
    MouseDataModel* model = nullptr;
    CControlUI* keyControl = nullptr;
    HWND owner = nullptr;
    CDuiString warnTitle, warnText, warnConfirm, warnCancel;
    int warnArmed = 0;
    // Shows the warning; 1 when confirmed. Unset: nothing is shown (0).
    std::function<int(HWND, const CDuiString&, const CDuiString&, const CDuiString&, const CDuiString&)> messageBox;

private:
    CDuiString ButtonName() const;
    MouseKeyEntry* Entry() const;
    void Refuse(bool warn = true);
    int refusedInList_ = 0;
    int ShowBox(HWND ownerWnd, const CDuiString& title, const CDuiString& text, int skinKind, const CDuiString& confirm,
                const CDuiString& cancel);
    int GetSelectedCategory() const;
    bool ItemKeepsLeftClick(const TNotifyUI& msg) const;
    void FillGroupList(bool sized);
    void FillMacroList(int group, bool sized);
    void AdjustUseCount(int group, int macro, int delta);
};
