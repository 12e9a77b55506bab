/*
 * Fills a small window with the mouse's current DPI data and hides it after a pause. ShowDpi sets
 * the texts and the slider by control name, shows the window and arms a timer; the timer message
 * arrives in HandleCustomMessage, which hides the window and clears shown. That flag decides
 * whether the next ShowDpi may place and animate the window again or only refresh it.
 */
#include "shell/DpiPopup.h"

#include "platform/Window.h"
#include "shell/ZelMainWnd.h"
#include "ui/UiLib.h"

#include <string>

DpiPopup::DpiPopup() { animation.SetPaintManager(&m_pm); }

void DpiPopup::SetDpiSliderMax(int max) {
    if (auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(L"slider_dpi")); slider && slider->GetInterface(L"Slider")) {
        slider->SetMaxValue(max);
    }
}

void DpiPopup::ShowDpi(const DpiPopupInfo& info) {
    if (!shown) {
        if (placeAtCorner) {
            const RECT work = GetWorkArea();
            const long w = windowRect.right - windowRect.left;
            const long h = windowRect.bottom - windowRect.top;
            // The bottom right corner of the work area: with 1920 x 1040 and a 240 x 132 window it
            // lands at 1680, 908.
            MoveWindow(m_hWnd, work.right - w, work.bottom - h, w, h);
            animation.PlayPopInAnimation(7, 1);
        }
    }
    auto text = [this](const wchar_t* name, const CDuiString& value) {
        if (CControlUI* c = m_pm.FindControl(name)) c->SetText(value);
    };
    text(L"dpilevel", CDuiString(std::to_wstring(info.level)));
    text(L"dpivalue", info.dpiText);
    text(L"dev_name", info.deviceName);
    if (auto* slider = static_cast<CSliderUI*>(m_pm.FindControl(L"slider_dpi")); slider && slider->GetInterface(L"Slider")) {
        slider->SetValue(info.dpiValue);
    }
    text(L"DPIText", positionText);
    text(L"curmode", profileText);
    if (!shown) {
        ShowWindow(m_hWnd, SW_SHOW);
        shown = true;
    }
    SetForegroundWindow(m_hWnd);
    // Restarting the timer counts the pause from the latest change.
    KillTimer(m_hWnd, DPI_POPUP_TIMER);
    SetTimer(m_hWnd, DPI_POPUP_TIMER, DPI_POPUP_MS);
}

LRESULT DpiPopup::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    if (uMsg == WM_TIMER && animation.HandleTimer(wParam)) {
        bHandled = true;
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == DPI_POPUP_TIMER) {
        // Two seconds without a change: the pop-up goes until the next one.
        KillTimer(m_hWnd, DPI_POPUP_TIMER);
        ShowWindow(m_hWnd, SW_HIDE);
        shown = false;
        bHandled = true;
    }
    return 0;
}

void DpiPopup::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // The callback is a member, so it must run before the delete.
    if (onDestroyed) onDestroyed();
    delete this;
}
