#pragma once
// What the pop-up tests share: a program folder copied from app/ with the
// dark skin in force, an owner window that records what it is sent, and a
// lookup of a pop-up's paint manager by its window class.
#include "platform/Files.h"
#include "platform/Window.h"
#include "support/MessageLog.h"
#include "support/TestHarness.h"
#include "ui/UiLib.h"

#include <string>

namespace popuptest {

class PopupFolder {
public:
    PopupFolder() {
        const std::wstring root = platform::FromFsPath(folder.Path()) + L"/";
        CPaintManagerUI::SetInstance(root);
        CPaintManagerUI::SetResourcePath((root + L"res_black/").c_str());
    }
    testsupport::TempProgramFolder folder;
};

// A top-level window standing in for the page or main window that owns a pop-up.
class Owner {
public:
    Owner() : hwnd(CreatePlatformWindow(&log, L"Owner", L"owner")) {}
    ~Owner() { DestroyWindow(hwnd); }
    testsupport::MessageLog log;
    HWND hwnd;
};

// The paint manager of the live window of that class, or null.
inline CPaintManagerUI* FindPopup(const wchar_t* className) {
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        HWND h = pm->GetPaintWindow();
        if (h && IsWindow(h) && GetWindowClass(h) == className) return pm;
    }
    return nullptr;
}

inline int CountPopups(const wchar_t* className) {
    int n = 0;
    for (CPaintManagerUI* pm : CPaintManagerUI::GetPaintManagers()) {
        HWND h = pm->GetPaintWindow();
        if (h && IsWindow(h) && GetWindowClass(h) == className) ++n;
    }
    return n;
}

} // namespace popuptest
