#pragma once
// The mouse page's controller: a plain object the main window embeds for the
// life of the process. It reaches its controls through the main window's paint
// manager.
#include "mouse/MouseDataModel.h"
#include "platform/Text.h"
#include "platform/Types.h"

class CPaintManagerUI;
class MacroStore;

class MousePage {
public:
    MousePage() = default;
    MousePage(const MousePage&) = delete;
    MousePage& operator=(const MousePage&) = delete;

    CDuiString skinFolder = L"./res_black";
    MouseDataModel model;
    MacroStore* macroStore = nullptr;
    int profile = 0;
    CDuiString devicePath;
    CDuiString deviceName;
    HWND mainWindow = nullptr;
    CPaintManagerUI* paintManager = nullptr;
    int applying = 0;
    int timerArmed = 0;
    int profileChangePending = 0;
    int writeTimes = 4;
    int lastChipId = -1;

    // Opens the page for the device at devicePath.
    void InitForDevice(MacroStore* store);
};
