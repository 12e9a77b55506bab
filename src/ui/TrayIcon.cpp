#include "ui/TrayIcon.h"

void CTrayIcon::CreateTrayIcon(HWND hWnd, UINT iconId, LPCTSTR tip, UINT message) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_created = hWnd != nullptr;
    m_hWnd = hWnd;
    m_iconId = iconId;
    m_message = message;
    m_tip = tip ? tip : L"";
    if (m_created) ++m_createCount;
}

void CTrayIcon::DeleteTrayIcon() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_created = false;
}

bool CTrayIcon::SetTooltipText(LPCTSTR tip) {
    std::lock_guard<std::mutex> l(m_mutex);
    if (!m_created) return false;
    m_tip = tip ? tip : L"";
    return true;
}

CDuiString CTrayIcon::GetTooltipText() const { std::lock_guard<std::mutex> l(m_mutex); return m_tip; }
bool CTrayIcon::IsCreated() const { std::lock_guard<std::mutex> l(m_mutex); return m_created; }
UINT CTrayIcon::GetIconId() const { std::lock_guard<std::mutex> l(m_mutex); return m_iconId; }
HWND CTrayIcon::GetHWND() const { std::lock_guard<std::mutex> l(m_mutex); return m_hWnd; }
UINT CTrayIcon::GetMessage() const { std::lock_guard<std::mutex> l(m_mutex); return m_message; }
int CTrayIcon::CreateCount() const { std::lock_guard<std::mutex> l(m_mutex); return m_createCount; }
