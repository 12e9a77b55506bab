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
    void CancelRecording();
    void ShowMacro();
};
