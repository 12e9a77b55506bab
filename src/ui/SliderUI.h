#pragma once
// Value bars: progress (display only) and slider (mouse, wheel and keys).
#include "ui/ButtonUI.h"

class CProgressUI : public CLabelUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    bool IsHorizontal() const;
    void SetHorizontal(bool horizontal = true);
    int GetMinValue() const;
    void SetMinValue(int min);
    int GetMaxValue() const;
    void SetMaxValue(int max);
    int GetValue() const;
    // Clamped to the range; never notifies.
    void SetValue(int value);
    DWORD GetForeColor() const;
    void SetForeColor(DWORD color);
    CDuiString GetForeImage() const { return GetImage(L"foreimage"); }
    void SetForeImage(LPCTSTR v) { SetImage(L"foreimage", v); }

protected:
    bool m_bHorizontal = true;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
    DWORD m_dwForeColor = 0;
};

// Dragging sends "movevaluechanged" on every change; releasing the mouse, the
// wheel and the arrow keys end a change with "valuechanged".
class CSliderUI : public CProgressUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoEvent(TEventUI& event) override;

    int GetChangeStep() const;
    void SetChangeStep(int step);
    SIZE GetThumbSize() const;
    void SetThumbSize(SIZE size);
    CDuiString GetThumbImage() const { return GetImage(L"thumbimage"); }
    void SetThumbImage(LPCTSTR v) { SetImage(L"thumbimage", v); }
    // The value a pointer at pt stands for.
    int ValueFromPoint(POINT pt) const;

private:
    bool ChangeValue(int value);   // true when it changed
    int m_nStep = 1;
    SIZE m_szThumb{10, 10};
    bool m_bCaptured = false;
};
