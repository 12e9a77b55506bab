/*
 * Keeps the state of one tray icon and passes its creation and removal to the platform's tray
 * backend. The window handle and icon id stored at creation identify the icon in later backend
 * calls, and one mutex guards all fields.
 */
#include "ui/TrayIcon.h"

#include "platform/Tray.h"
#include "ui/NativeWindow.h"

void CTrayIcon::CreateTrayIcon(HWND hWnd, UINT iconId, LPCTSTR tip, UINT message) {
    std::lock_guard<std::mutex> l(m_mutex);
    // A null window still replaces the stored id, message and tip, but the icon counts as not
    // created and the backend is not called.
    m_created = hWnd != nullptr;
    m_hWnd = hWnd;
    m_iconId = iconId;
    m_message = message;
    m_tip = tip ? tip : L"";
    if (!m_created) return;
    ++m_createCount;
    platform::TrayImage image;
    image.argb = ui::ProgramIconPixels(image.width, image.height);
    platform::GetTrayBackend().AddIcon(hWnd, iconId, m_tip.str(), message, image);
}

void CTrayIcon::DeleteTrayIcon() {
    std::lock_guard<std::mutex> l(m_mutex);
    if (m_created) platform::GetTrayBackend().RemoveIcon(m_hWnd, m_iconId);
    // The handle and id stay readable afterwards; clearing the flag makes a second call do
    // nothing.
    m_created = false;
}

bool CTrayIcon::SetTooltipText(LPCTSTR tip) {
    std::lock_guard<std::mutex> l(m_mutex);
    if (!m_created) return false;
    m_tip = tip ? tip : L"";
    return true;
}

CDuiString CTrayIcon::GetTooltipText() const { std::lock_guard<std::mutex> l(m_mutex); return m_tip; }
bool CTrayIcon::IsShownInTray() const {
    std::lock_guard<std::mutex> l(m_mutex);
    // Asks the backend on each call, as created does not imply shown.
    return m_created && platform::GetTrayBackend().Shown(m_hWnd, m_iconId);
}
bool CTrayIcon::IsCreated() const { std::lock_guard<std::mutex> l(m_mutex); return m_created; }
UINT CTrayIcon::GetIconId() const { std::lock_guard<std::mutex> l(m_mutex); return m_iconId; }
HWND CTrayIcon::GetHWND() const { std::lock_guard<std::mutex> l(m_mutex); return m_hWnd; }
UINT CTrayIcon::GetMessage() const { std::lock_guard<std::mutex> l(m_mutex); return m_message; }
int CTrayIcon::CreateCount() const { std::lock_guard<std::mutex> l(m_mutex); return m_createCount; }
