#pragma once
// The small window that shows the mouse's DPI stage when the mouse reports a
// change. The main window creates it once, hidden; each ShowDpi shows it for
// two seconds (DPI_POPUP_TIMER), after which it hides itself again.
#include "shell/PopInAnimation.h"
#include "ui/WindowImplBase.h"

#include <functional>

struct DpiPopupInfo;

inline constexpr UINT_PTR DPI_POPUP_TIMER = 1;
inline constexpr std::uint32_t DPI_POPUP_MS = 2000;

class DpiPopup : public WindowImplBase {
public:
    DpiPopup();
    LPCTSTR GetWindowClassName() const override { return L"DpiPopup"; }
    CDuiString GetSkinFile() override { return L"dpipop.xml"; }
    void InitWindow() override {}
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // The object deletes itself with its window; the owner drops its pointer here.
    void OnFinalMessage(HWND hWnd) override;
    std::function<void()> onDestroyed;

    void SetDpiSliderMax(int max);
    void ShowDpi(const DpiPopupInfo& info);

    CDuiString positionText;
    CDuiString profileText;
    bool shown = false;
    bool placeAtCorner = true;
    RECT windowRect{0, 0, 240, 132};
    PopInAnimation animation;
};
