#pragma once
// A selectable option that also holds child controls drawn over it, so that a
// whole row (a colour row with its "switch", "value" and "color" parts) is one
// option of its group. Despite the name it does not stack its children: every
// non-floating child gets the row's whole inner rectangle. The children follow
// the row's visibility and enabled state. No scroll bars, ever.
#include "ui/UiLib.h"

class CVerticalLayoutExUI : public IContainerUI, public COptionUI {
public:
    CVerticalLayoutExUI();
    ~CVerticalLayoutExUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    RECT GetClientPos() const;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void Move(SIZE offset, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetEnabled(bool enabled = true) override;
    void SetMouseEnabled(bool enabled = true) override;
    CControlUI* FindControl(FindControlProc proc, void* data, UINT flags) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoPaint(IPainter& painter, const RECT& paint) override;

    // Container side.
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(CControlUI* control) const override;
    bool SetItemIndex(CControlUI* control, int newIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    RECT GetInset() const override;
    void SetInset(RECT rc) override;
    int GetChildPadding() const override;
    void SetChildPadding(int padding) override;
    UINT GetChildAlign() const override;
    void SetChildAlign(UINT align) override;
    UINT GetChildVAlign() const override;
    void SetChildVAlign(UINT align) override;
    bool IsAutoDestroy() const override;
    void SetAutoDestroy(bool autoDestroy) override;
    bool IsDelayedDestroy() const override;
    void SetDelayedDestroy(bool delayed) override;
    bool IsMouseChildEnabled() const override;
    void SetMouseChildEnabled(bool enable = true) override;
    int FindSelectable(int index, bool forward = true) const override;
    void SetScrollStepSize(int size) override;
    int GetScrollStepSize() const override;
    void SetFloatPos(int index) override;
    CDuiString GetVerticalScrollBarStyle() const;
    CDuiString GetHorizontalScrollBarStyle() const;

private:
    ContainerCore m_core;
};
