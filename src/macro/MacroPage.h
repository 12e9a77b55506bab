#pragma once
// The macro tab's controller: a plain object the main window embeds for the life
// of the process. It owns the live macro store.
#include "macro/MacroStore.h"
#include "platform/Text.h"
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <vector>

class CPaintManagerUI;
class KeyboardDataModel;

class MacroPage {
public:
    MacroPage() = default;
    MacroPage(const MacroPage&) = delete;
    MacroPage& operator=(const MacroPage&) = delete;

    std::vector<CDuiString> controlNames;
    CDuiString pageResFolder = L"./res_black";
    KeyboardDataModel* keyboardModel = nullptr;
    MacroStore store;
    int bindingsChanged = 0;
    CPaintManagerUI* paintManager = nullptr;
    HWND window = nullptr;
    bool recording = false;
    int currentGroup = 0;
    int currentMacro = -1;

    // Sets the page up in the main window; returns the names of its controls.
    std::vector<CDuiString> Init(CPaintManagerUI* manager, HWND hwnd);
    void LoadAttributes();
    void RebuildTree();
    void LoadTexts();

    void Notify(TNotifyUI& msg);
    // A key of the recording: message is the key message's number (256, 257, 260, 261).
    void OnRecordedKey(TNotifyUI& msg, UINT message);
    bool IsRecording() const { return recording; }
    // The record button: starts a recording into the current macro, or stops the one running.
    void StartRecording();
    // keepButton 0 also unchecks the record button.
    void StopRecording(int keepButton);
    void CancelRecording();
    // Shows the event recorded last as a new row of the step list.
    void AppendStepRow();
    void ShowMacro();

private:
    void SetRecordButton(bool checked);
    void ShowTip(const wchar_t* textKey);
    void RebuildRows();
};
