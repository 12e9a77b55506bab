#pragma once
// A selectable option that also holds child controls drawn over it, so that a
// whole row (a colour row with its "switch", "value" and "color" parts) is one
// option of its group. Despite the name it does not stack its children: every
// non-floating child gets the row's whole inner rectangle. The children follow
// the row's visibility and enabled state. No scroll bars, ever.
#include "ui/UiLib.h"

class CVerticalLayoutExUI : public ContainerControlUI<COptionUI> {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetEnabled(bool enabled = true) override;
    void SetMouseEnabled(bool enabled = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoPaint(IPainter& painter, const RECT& paint) override;

    CDuiString GetVerticalScrollBarStyle() const;
    CDuiString GetHorizontalScrollBarStyle() const;

protected:
    // The parts overlap whatever the padding and alignment say: nothing to lay out again.
    void ChildRulesChanged() override {}
};
