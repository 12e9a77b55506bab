#pragma once
// The notification-area icon, shown through the platform's tray. The icon, its
// tip and its callback message are kept whether or not a tray shows them.
// Mouse events come back to the window as the callback message with lParam =
// the mouse message.
#include "ui/UiDefs.h"

#include <mutex>

class CTrayIcon {
public:
    void CreateTrayIcon(HWND hWnd, UINT iconId, LPCTSTR tip = nullptr, UINT message = WM_TrayIcon);
    // Harmless when there is no icon.
    void DeleteTrayIcon();
    bool SetTooltipText(LPCTSTR tip);
    CDuiString GetTooltipText() const;
    bool IsCreated() const;
    // The platform's tray shows it now (without a tray a window cannot hide in
    // it; a tray host may also come or go while the program runs).
    bool IsShownInTray() const;
    UINT GetIconId() const;
    HWND GetHWND() const;
    UINT GetMessage() const;
    int CreateCount() const;

private:
    mutable std::mutex m_mutex;
    bool m_created = false;
    HWND m_hWnd = nullptr;
    UINT m_iconId = 0;
    UINT m_message = WM_TrayIcon;
    CDuiString m_tip;
    int m_createCount = 0;
};
