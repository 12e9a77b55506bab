#pragma once
// A colour field: hue across, brightness down (full saturation). A press or drag
// picks the colour under the pointer and sends "colorchanged".
#include "ui/ControlUI.h"

class CColorPaletteUI : public CControlUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    // 0xRRGGBB; never notifies.
    DWORD GetSelectColor() const;
    void SetSelectColor(DWORD color);
    DWORD ColorAt(POINT pt) const;
private:
    DWORD m_dwSelectColor = 0;
    bool m_bCaptured = false;
};
