#pragma once
// Controls that hold other controls, and the stacking layouts.
#include "ui/ControlUI.h"

#include <mutex>
#include <vector>

class CScrollBarUI;

inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;

// The container side of a control. Vertical layouts with vscrollbar="true"
// (lists and trees always) scroll their children up and down; the others
// keep the defaults below, which scroll nothing.
class IContainerUI {
public:
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int index) const = 0;
    virtual int GetItemIndex(CControlUI* control) const = 0;
    virtual bool SetItemIndex(CControlUI* control, int newIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* control) = 0;
    virtual bool AddAt(CControlUI* control, int index) = 0;
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false) = 0;
    virtual bool RemoveAt(int index, bool doNotDestroy = false) = 0;
    virtual void RemoveAll() = 0;

    virtual RECT GetInset() const = 0;
    virtual void SetInset(RECT rc) = 0;
    virtual int GetChildPadding() const = 0;
    virtual void SetChildPadding(int padding) = 0;
    virtual UINT GetChildAlign() const = 0;
    virtual void SetChildAlign(UINT align) = 0;
    virtual UINT GetChildVAlign() const = 0;
    virtual void SetChildVAlign(UINT align) = 0;
    virtual bool IsAutoDestroy() const = 0;
    virtual void SetAutoDestroy(bool autoDestroy) = 0;
    virtual bool IsDelayedDestroy() const = 0;
    virtual void SetDelayedDestroy(bool delayed) = 0;
    virtual bool IsMouseChildEnabled() const = 0;
    virtual void SetMouseChildEnabled(bool enable = true) = 0;
    virtual int FindSelectable(int index, bool forward = true) const = 0;

    virtual SIZE GetScrollPos() const { return SIZE{}; }
    virtual SIZE GetScrollRange() const { return SIZE{}; }
    virtual void SetScrollPos(SIZE) {}
    virtual void SetScrollStepSize(int) {}
    virtual int GetScrollStepSize() const { return 0; }
    virtual void LineUp() {}
    virtual void LineDown() {}
    virtual void PageUp() {}
    virtual void PageDown() {}
    virtual void HomeUp() {}
    virtual void EndDown() {}
    virtual void LineLeft() {}
    virtual void LineRight() {}
    virtual void PageLeft() {}
    virtual void PageRight() {}
    virtual void HomeLeft() {}
    virtual void EndRight() {}
    virtual CScrollBarUI* GetVerticalScrollBar() const { return nullptr; }
    virtual CScrollBarUI* GetHorizontalScrollBar() const { return nullptr; }
    // Places a floating child by its fixed position inside the container's rectangle.
    virtual void SetFloatPos(int index) = 0;
    virtual void ProcessScrollBar(RECT, int, int) {}
};

// The child list and the generic container rules, shared by every control that
// holds children (including the program's own option row).
class ContainerCore {
public:
    explicit ContainerCore(CControlUI& owner) : owner_(owner) {}
    ~ContainerCore();

    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    bool SetItemIndex(CControlUI* control, int newIndex);
    int GetCount() const;
    bool Add(CControlUI* control);
    bool AddAt(CControlUI* control, int index);
    bool Remove(CControlUI* control, bool doNotDestroy);
    bool RemoveAt(int index, bool doNotDestroy);
    void RemoveAll();
    // Destroys the children now (owner's destructor).
    void DestroyAll();

    void SetManager(CPaintManagerUI* manager);
    void SetInternVisible(bool visible);   // every child follows the owner's visibility
    void SetEnabled(bool enabled);         // every child takes the owner's state
    void SetFloatPos(int index);
    // Hit and tree search: the children first (inside the inner rectangle), then the owner.
    CControlUI* FindControl(CControlUI::FindControlProc proc, void* data, UINT flags);
    void DoPaint(IPainter& painter, const RECT& paint);
    int FindSelectable(int index, bool forward) const;
    // Attribute names of the container side; true when one was consumed.
    bool SetAttribute(const std::wstring& lowerName, const std::wstring& value);
    RECT InnerRect() const;   // owner's rectangle less the inset

    std::vector<CControlUI*> items;
    RECT inset{};
    int childPadding = 0;
    UINT childAlign = DT_LEFT;
    UINT childVAlign = DT_TOP;
    bool autoDestroy = true;
    bool delayedDestroy = true;
    bool mouseChildEnabled = true;
    int scrollStepSize = 0;
    CDuiString vscrollbarStyle;
    CDuiString hscrollbarStyle;
    bool vscroll = false;    // the children scroll vertically
    long scrollY = 0;        // how far they are scrolled
    long scrollRange = 0;    // how far they can be (content less view), after layout
    long scrollPage = 0;     // the view's height

private:
    CControlUI& owner_;
};

// The container interface over a ContainerCore, mixed into a control class, so
// that containers and the program's own option row share one implementation.
template <class Control>
class ContainerControlUI : public Control, public IContainerUI {
public:
    ContainerControlUI() : m_core(*this) {}
    ~ContainerControlUI() override { m_core.DestroyAll(); }

    CControlUI* GetItemAt(int index) const override { return m_core.GetItemAt(index); }
    int GetItemIndex(CControlUI* control) const override { return m_core.GetItemIndex(control); }
    bool SetItemIndex(CControlUI* control, int newIndex) override { return m_core.SetItemIndex(control, newIndex); }
    int GetCount() const override { return m_core.GetCount(); }
    bool Add(CControlUI* control) override { return m_core.Add(control); }
    bool AddAt(CControlUI* control, int index) override { return m_core.AddAt(control, index); }
    bool Remove(CControlUI* control, bool doNotDestroy = false) override { return m_core.Remove(control, doNotDestroy); }
    bool RemoveAt(int index, bool doNotDestroy = false) override { return m_core.RemoveAt(index, doNotDestroy); }
    void RemoveAll() override { m_core.RemoveAll(); }

    RECT GetInset() const override { std::lock_guard l(this->Mutex()); return m_core.inset; }
    void SetInset(RECT rc) override { std::lock_guard l(this->Mutex()); m_core.inset = rc; this->NeedUpdate(); }
    int GetChildPadding() const override { std::lock_guard l(this->Mutex()); return m_core.childPadding; }
    void SetChildPadding(int padding) override { std::lock_guard l(this->Mutex()); m_core.childPadding = padding; ChildRulesChanged(); }
    UINT GetChildAlign() const override { std::lock_guard l(this->Mutex()); return m_core.childAlign; }
    void SetChildAlign(UINT align) override { std::lock_guard l(this->Mutex()); m_core.childAlign = align; ChildRulesChanged(); }
    UINT GetChildVAlign() const override { std::lock_guard l(this->Mutex()); return m_core.childVAlign; }
    void SetChildVAlign(UINT align) override { std::lock_guard l(this->Mutex()); m_core.childVAlign = align; ChildRulesChanged(); }
    bool IsAutoDestroy() const override { std::lock_guard l(this->Mutex()); return m_core.autoDestroy; }
    void SetAutoDestroy(bool autoDestroy) override { std::lock_guard l(this->Mutex()); m_core.autoDestroy = autoDestroy; }
    bool IsDelayedDestroy() const override { std::lock_guard l(this->Mutex()); return m_core.delayedDestroy; }
    void SetDelayedDestroy(bool delayed) override { std::lock_guard l(this->Mutex()); m_core.delayedDestroy = delayed; }
    bool IsMouseChildEnabled() const override { std::lock_guard l(this->Mutex()); return m_core.mouseChildEnabled; }
    void SetMouseChildEnabled(bool enable = true) override { std::lock_guard l(this->Mutex()); m_core.mouseChildEnabled = enable; }
    int FindSelectable(int index, bool forward = true) const override { return m_core.FindSelectable(index, forward); }
    void SetScrollStepSize(int size) override { std::lock_guard l(this->Mutex()); m_core.scrollStepSize = size; }
    int GetScrollStepSize() const override { std::lock_guard l(this->Mutex()); return m_core.scrollStepSize; }
    void SetFloatPos(int index) override { m_core.SetFloatPos(index); }

    void SetVisible(bool visible = true) override {
        std::lock_guard l(this->Mutex());
        if (this->IsOwnVisible() == visible) return;
        Control::SetVisible(visible);
        m_core.SetInternVisible(this->IsVisible());
    }
    void SetInternVisible(bool visible = true) override {
        std::lock_guard l(this->Mutex());
        Control::SetInternVisible(visible);
        m_core.SetInternVisible(this->IsVisible());
    }
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override {
        Control::SetManager(manager, parent, init);
        m_core.SetManager(manager);
    }
    void Move(SIZE offset, bool needInvalidate = true) override {
        // The children move with the container, or they would be left behind until the next layout.
        std::lock_guard l(this->Mutex());
        Control::Move(offset, needInvalidate);
        for (auto* c : m_core.items) c->Move(offset, false);
    }
    CControlUI* FindControl(CControlUI::FindControlProc proc, void* data, UINT flags) override {
        return m_core.FindControl(proc, data, flags);
    }
    RECT GetClientPos() const { return m_core.InnerRect(); }

protected:
    // Padding or alignment changed: a container that arranges by them lays out again.
    virtual void ChildRulesChanged() { this->NeedUpdate(); }

    ContainerCore m_core;
};

class CContainerUI : public ContainerControlUI<CControlUI> {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
    void DoPaint(IPainter& painter, const RECT& paint) override;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    // The wheel scrolls a scrolling layout; otherwise it goes to the parent.
    void DoEvent(TEventUI& event) override;

    SIZE GetScrollPos() const override;
    SIZE GetScrollRange() const override;
    void SetScrollPos(SIZE pos) override;
    void LineUp() override;
    void LineDown() override;
    void PageUp() override;
    void PageDown() override;
    void HomeUp() override;
    void EndDown() override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
};

// Shows one child at a time.
class CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const;
    // Sends "tabselect" (wParam new index, lParam old) on a real change when asked.
    virtual bool SelectItem(int index, bool triggerEvent = true);
    bool SelectItem(CControlUI* control, bool triggerEvent = true);
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

protected:
    int m_iCurSel = -1;
};

// A tab layout whose page changes are animated by a renderer; headless there is
// no animation, and tests may pretend one runs.
class CAnimationTabLayoutUI : public CTabLayoutUI {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool IsAnimating() const;
    void SetAnimatingForTest(bool running);
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
private:
    bool m_bAnimating = false;
    bool m_bVertical = false;
};
