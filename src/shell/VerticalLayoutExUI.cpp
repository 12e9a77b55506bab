/*
 * Draws and lays out an option that carries child controls: selection, events and most attributes
 * stay with the option base class, while the child list, the inner rectangle and the row
 * attributes live in m_core. SetPos places the children inside that rectangle, and DoPaint draws
 * the option first and the children over it, clipped to the same rectangle. Methods that walk or
 * copy the child list hold Mutex() meanwhile.
 */
#include "shell/VerticalLayoutExUI.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
bool Is(LPCTSTR name, const wchar_t* what) { return name && std::wstring_view(name) == what; }
} // namespace

LPCTSTR CVerticalLayoutExUI::GetClass() const { return L"ContainerUI"; }

// The result is a void pointer, so each branch fixes the type the caller must cast back to: a
// container request yields the IContainerUI base pointer, whose address may differ from this.
void* CVerticalLayoutExUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"IContainer")) return static_cast<IContainerUI*>(this);
    if (Is(name, L"COptionUI")) return static_cast<COptionUI*>(this);
    if (Is(name, L"CVerticalLayoutExUI")) return this;
    return COptionUI::GetInterface(name);
}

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
        // The minimum wins over both other limits: with an inner height of 40 and a maximum of 30
        // the child gets 30, but a minimum of 50 gives 50, past the inner rectangle.
        const long h = std::max<long>(c->GetMinHeight(), std::min<long>(inner.Height(), c->GetMaxHeight()));
        c->SetPos(RECT{inner.left, inner.top, inner.left + w, inner.top + h}, false);
    }
}

void CVerticalLayoutExUI::SetEnabled(bool enabled) {
    Lock l(Mutex());
    // Without a change of the row's own state the children are left alone, so one that was
    // disabled by itself stays disabled.
    if (IsEnabled() == enabled) return;
    COptionUI::SetEnabled(enabled);
    m_core.SetEnabled(enabled);
    Invalidate();
}

void CVerticalLayoutExUI::SetMouseEnabled(bool enabled) { COptionUI::SetMouseEnabled(enabled); }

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
    // Names are compared in lower case and a match ends here; the option never sees these
    // attributes. Everything else goes on with the caller's original pointers.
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
        // The list is copied under the lock and painted after its release, so child painting does
        // not hold up other users of the mutex.
        Lock l(Mutex());
        children = m_core.items;
    }
    for (auto* c : children) {
        if (c->IsVisible()) c->DoPaint(painter, clip);
    }
}

CDuiString CVerticalLayoutExUI::GetVerticalScrollBarStyle() const { Lock l(Mutex()); return m_core.vscrollbarStyle; }
CDuiString CVerticalLayoutExUI::GetHorizontalScrollBarStyle() const { Lock l(Mutex()); return m_core.hscrollbarStyle; }
