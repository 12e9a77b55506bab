#pragma once
// The colour picker of the lighting panels: a palette, eight preset and eight
// user swatches from the page's PopColor.ini, and hexadecimal and channel
// edits. Confirming saves the user swatches and sends WM_PopColorOk (kind,
// colour) to the owner window.
//
// Made for one use: the object deletes itself when its window is destroyed,
// so the creator keeps no pointer once the picker is shown.
#include "ui/WindowImplBase.h"

#include <vector>

class CPopColorWnd : public WindowImplBase {
public:
    static constexpr int kSwatches = 8;

    // 2 for the keyboard page, anything else the mouse page (1).
    explicit CPopColorWnd(int kind);
    ~CPopColorWnd() override;

    std::vector<DWORD> defaultColors;
    std::vector<DWORD> customColors;
    int selectedCustom = -1;
    int selectedDefault = -1;
    DWORD color = 0;          // 0xRRGGBB
    DWORD initialColor = 0;
    int kind = 0;

    LPCTSTR GetWindowClassName() const override { return L"PopColorWnd"; }
    CDuiString GetSkinFile() override { return L"popcolor.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    void Notify(TNotifyUI& msg) override;

    // What a creator does after Create: the colour being edited, selected in the
    // palette and shown in the edits.
    void SetColor(DWORD c);
    void ShowColorValues(DWORD c);
    // The presets file of this kind, under the program folder.
    CDuiString PresetsFile() const;

private:
    void SelectSwatch(bool custom, int index);
    void TakeEditedText(CControlUI* edit);
    // Takes c as the colour being edited; a selected user swatch follows it.
    void ApplyColor(DWORD c);
    void PaintSwatch(LPCTSTR prefix, int index, DWORD c);
};
