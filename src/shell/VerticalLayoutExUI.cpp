#include "shell/VerticalLayoutExUI.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
bool Is(LPCTSTR name, const wchar_t* what) { return name && std::wstring_view(name) == what; }
} // namespace

CVerticalLayoutExUI::CVerticalLayoutExUI() : m_core(*this) {}
CVerticalLayoutExUI::~CVerticalLayoutExUI() { m_core.DestroyAll(); }

LPCTSTR CVerticalLayoutExUI::GetClass() const { return L"ContainerUI"; }

void* CVerticalLayoutExUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"IContainer")) return static_cast<IContainerUI*>(this);
    if (Is(name, L"COptionUI")) return static_cast<COptionUI*>(this);
    if (Is(name, L"CVerticalLayoutExUI")) return this;
    return COptionUI::GetInterface(name);
}

void CVerticalLayoutExUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    COptionUI::SetManager(manager, parent, init);
    m_core.SetManager(manager);
}

RECT CVerticalLayoutExUI::GetClientPos() const { return m_core.InnerRect(); }

void CVerticalLayoutExUI::SetPos(RECT rc, bool needInvalidate) {
    Lock l(Mutex());
    COptionUI::SetPos(rc, needInvalidate);
    if (m_core.items.empty()) return;
    const RECT inner = m_core.InnerRect();
    for (int i = 0; i < static_cast<int>(m_core.items.size()); ++i) {
        CControlUI* c = m_core.items[static_cast<size_t>(i)];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            m_core.SetFloatPos(i);
            continue;
        }
        // Every child starts at the same corner: they overlap, they do not stack.
        const long w = std::max<long>(c->GetMinWidth(), std::min<long>(inner.Width(), c->GetMaxWidth()));
        const long h = std::max<long>(c->GetMinHeight(), std::min<long>(inner.Height(), c->GetMaxHeight()));
        c->SetPos(RECT{inner.left, inner.top, inner.left + w, inner.top + h}, false);
    }
}

void CVerticalLayoutExUI::Move(SIZE offset, bool needInvalidate) {
    // The parts move with the row, or they would be left behind until the next layout.
    Lock l(Mutex());
    COptionUI::Move(offset, needInvalidate);
    for (auto* c : m_core.items) c->Move(offset, false);
}

void CVerticalLayoutExUI::SetVisible(bool visible) {
    Lock l(Mutex());
    if (IsOwnVisible() == visible) return;
    COptionUI::SetVisible(visible);
    m_core.SetInternVisible(IsVisible());
}

void CVerticalLayoutExUI::SetInternVisible(bool visible) {
    Lock l(Mutex());
    COptionUI::SetInternVisible(visible);
    m_core.SetInternVisible(IsVisible());
}

void CVerticalLayoutExUI::SetEnabled(bool enabled) {
    Lock l(Mutex());
    if (IsEnabled() == enabled) return;
    COptionUI::SetEnabled(enabled);
    m_core.SetEnabled(enabled);
    Invalidate();
}

void CVerticalLayoutExUI::SetMouseEnabled(bool enabled) { COptionUI::SetMouseEnabled(enabled); }

CControlUI* CVerticalLayoutExUI::FindControl(FindControlProc proc, void* data, UINT flags) {
    return m_core.FindControl(proc, data, flags);
}

void CVerticalLayoutExUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL) return;   // nothing to scroll
    COptionUI::DoEvent(event);
}

void CVerticalLayoutExUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    static const wchar_t* const kRowNames[] = {L"inset", L"mousechild", L"vscrollbar", L"hscrollbar",
                                               L"vscrollbarstyle", L"hscrollbarstyle", L"childpadding",
                                               L"childalign", L"childvalign", L"scrollstepsize"};
    for (const wchar_t* n : kRowNames) {
        if (name == n) {
            m_core.SetAttribute(name, value);
            return;
        }
    }
    COptionUI::SetAttribute(pName, pValue);
}

void CVerticalLayoutExUI::DoPaint(IPainter& painter, const RECT& paint) {
    if (!IsVisible()) return;
    COptionUI::DoPaint(painter, paint);
    const RECT inner = m_core.InnerRect();
    RECT clip{std::max(paint.left, inner.left), std::max(paint.top, inner.top), std::min(paint.right, inner.right),
              std::min(paint.bottom, inner.bottom)};
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    std::vector<CControlUI*> children;
    {
        Lock l(Mutex());
        children = m_core.items;
    }
    for (auto* c : children) {
        if (c->IsVisible()) c->DoPaint(painter, clip);
    }
}

CControlUI* CVerticalLayoutExUI::GetItemAt(int index) const { return m_core.GetItemAt(index); }
int CVerticalLayoutExUI::GetItemIndex(CControlUI* control) const { return m_core.GetItemIndex(control); }
bool CVerticalLayoutExUI::SetItemIndex(CControlUI* control, int newIndex) { return m_core.SetItemIndex(control, newIndex); }
int CVerticalLayoutExUI::GetCount() const { return m_core.GetCount(); }
bool CVerticalLayoutExUI::Add(CControlUI* control) { return m_core.Add(control); }
bool CVerticalLayoutExUI::AddAt(CControlUI* control, int index) { return m_core.AddAt(control, index); }
bool CVerticalLayoutExUI::Remove(CControlUI* control, bool doNotDestroy) { return m_core.Remove(control, doNotDestroy); }
bool CVerticalLayoutExUI::RemoveAt(int index, bool doNotDestroy) { return m_core.RemoveAt(index, doNotDestroy); }
void CVerticalLayoutExUI::RemoveAll() { m_core.RemoveAll(); }
RECT CVerticalLayoutExUI::GetInset() const { Lock l(Mutex()); return m_core.inset; }
void CVerticalLayoutExUI::SetInset(RECT rc) { Lock l(Mutex()); m_core.inset = rc; NeedUpdate(); }
int CVerticalLayoutExUI::GetChildPadding() const { Lock l(Mutex()); return m_core.childPadding; }
void CVerticalLayoutExUI::SetChildPadding(int padding) { Lock l(Mutex()); m_core.childPadding = padding; }
UINT CVerticalLayoutExUI::GetChildAlign() const { Lock l(Mutex()); return m_core.childAlign; }
void CVerticalLayoutExUI::SetChildAlign(UINT align) { Lock l(Mutex()); m_core.childAlign = align; }
UINT CVerticalLayoutExUI::GetChildVAlign() const { Lock l(Mutex()); return m_core.childVAlign; }
void CVerticalLayoutExUI::SetChildVAlign(UINT align) { Lock l(Mutex()); m_core.childVAlign = align; }
bool CVerticalLayoutExUI::IsAutoDestroy() const { Lock l(Mutex()); return m_core.autoDestroy; }
void CVerticalLayoutExUI::SetAutoDestroy(bool autoDestroy) { Lock l(Mutex()); m_core.autoDestroy = autoDestroy; }
bool CVerticalLayoutExUI::IsDelayedDestroy() const { Lock l(Mutex()); return m_core.delayedDestroy; }
void CVerticalLayoutExUI::SetDelayedDestroy(bool delayed) { Lock l(Mutex()); m_core.delayedDestroy = delayed; }
bool CVerticalLayoutExUI::IsMouseChildEnabled() const { Lock l(Mutex()); return m_core.mouseChildEnabled; }
void CVerticalLayoutExUI::SetMouseChildEnabled(bool enable) { Lock l(Mutex()); m_core.mouseChildEnabled = enable; }
int CVerticalLayoutExUI::FindSelectable(int index, bool forward) const { return m_core.FindSelectable(index, forward); }
void CVerticalLayoutExUI::SetScrollStepSize(int size) { Lock l(Mutex()); m_core.scrollStepSize = size; }
int CVerticalLayoutExUI::GetScrollStepSize() const { Lock l(Mutex()); return m_core.scrollStepSize; }
void CVerticalLayoutExUI::SetFloatPos(int index) { m_core.SetFloatPos(index); }
CDuiString CVerticalLayoutExUI::GetVerticalScrollBarStyle() const { Lock l(Mutex()); return m_core.vscrollbarStyle; }
CDuiString CVerticalLayoutExUI::GetHorizontalScrollBarStyle() const { Lock l(Mutex()); return m_core.hscrollbarStyle; }
