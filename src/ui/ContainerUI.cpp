/*
 * Holds child controls and places, paints, searches and destroys them. ContainerCore does the
 * shared work on behalf of its owner control, and the layout classes differ mainly in SetPos:
 * plain containers overlay their children, vertical and horizontal ones stack them, and tab
 * layouts give the visible page the whole inner area. Changes to the child list request a new
 * layout through NeedUpdate. The child list and scroll state are guarded by the owner's recursive
 * mutex, which lets methods that hold it call each other.
 */
#include "ui/ContainerUI.h"

#include "ui/PaintManagerUI.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// When the limits contradict each other the lower one wins, whereas std::clamp is undefined for lo
// greater than hi.
long Clamp(long v, long lo, long hi) { return std::max(lo, std::min(v, hi)); }

// The two stacking layouts are one rule along different axes: "along" is the
// stacking direction, "across" the other one.
struct StackAxis {
    bool vertical;

    long Start(const RECT& r) const { return vertical ? r.top : r.left; }
    long End(const RECT& r) const { return vertical ? r.bottom : r.right; }
    long CrossStart(const RECT& r) const { return vertical ? r.left : r.top; }
    long CrossEnd(const RECT& r) const { return vertical ? r.right : r.bottom; }
    long Length(const RECT& r) const { return End(r) - Start(r); }
    long CrossLength(const RECT& r) const { return CrossEnd(r) - CrossStart(r); }
    long Fixed(const CControlUI& c) const { return vertical ? c.GetFixedHeight() : c.GetFixedWidth(); }
    long Min(const CControlUI& c) const { return vertical ? c.GetMinHeight() : c.GetMinWidth(); }
    long Max(const CControlUI& c) const { return vertical ? c.GetMaxHeight() : c.GetMaxWidth(); }
    long CrossFixed(const CControlUI& c) const { return vertical ? c.GetFixedWidth() : c.GetFixedHeight(); }
    long CrossMin(const CControlUI& c) const { return vertical ? c.GetMinWidth() : c.GetMinHeight(); }
    long CrossMax(const CControlUI& c) const { return vertical ? c.GetMaxWidth() : c.GetMaxHeight(); }
    // Turns along and across coordinates back into left, top, right and bottom.
    RECT Rect(long from, long to, long crossFrom, long crossTo) const {
        return vertical ? RECT{crossFrom, from, crossTo, to} : RECT{from, crossFrom, to, crossTo};
    }
};

enum class CrossAlign { Start, Center, End };

// Fixed lengths first; the rest share what is left. Across, a child fills the
// inner rectangle less its padding unless it has a fixed size.
void StackChildren(ContainerCore& core, const StackAxis& ax, CrossAlign align) {
    const RECT inner = core.InnerRect();
    auto& items = core.items;
    long fixedSum = 0;
    int adjustable = 0, stacked = 0;
    for (auto* c : items) {
        // Hidden and floating children take no room and no gap.
        if (!c->IsVisible() || c->IsFloat()) continue;
        RECT pad = c->GetPadding();
        ++stacked;
        if (ax.Fixed(*c) > 0) fixedSum += ax.Fixed(*c);
        else ++adjustable;
        fixedSum += ax.Start(pad) + ax.End(pad);
    }
    if (stacked > 1) fixedSum += static_cast<long>(core.childPadding) * (stacked - 1);
    // Never negative: when the fixed parts alone are too long, free children get 0 before their
    // own limits apply.
    long expand = adjustable > 0 ? std::max(0L, ax.Length(inner) - fixedSum) / adjustable : 0;
    long pos = ax.Start(inner);
    // Only vertical stacks scroll. Content of 500 in a page of 300 gives a range of 200. The old
    // position is clamped again because the content may have shrunk or the view grown since it was
    // set.
    if (ax.vertical && core.vscroll) {
        const long content = fixedSum + expand * adjustable;
        core.scrollPage = ax.Length(inner);
        core.scrollRange = std::max(0L, content - core.scrollPage);
        core.scrollY = std::clamp(core.scrollY, 0L, core.scrollRange);
        pos -= core.scrollY;
    }
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        CControlUI* c = items[static_cast<size_t>(i)];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            core.SetFloatPos(i);
            continue;
        }
        RECT pad = c->GetPadding();
        long len = ax.Fixed(*c) > 0 ? ax.Fixed(*c) : expand;
        // Limits are applied after the sharing, and what one child gains or loses here is not
        // spread over the others.
        len = Clamp(len, ax.Min(*c), ax.Max(*c));
        long cross = ax.CrossFixed(*c) > 0 ? ax.CrossFixed(*c) : ax.CrossLength(inner) - ax.CrossStart(pad) - ax.CrossEnd(pad);
        cross = Clamp(cross, ax.CrossMin(*c), ax.CrossMax(*c));
        long at = ax.CrossStart(inner) + ax.CrossStart(pad);
        // Centring uses the whole inner width and leaves the child's padding out: a child of 40 in
        // 100 starts at 30.
        if (align == CrossAlign::Center) at = ax.CrossStart(inner) + (ax.CrossLength(inner) - cross) / 2;
        else if (align == CrossAlign::End) at = ax.CrossEnd(inner) - ax.CrossEnd(pad) - cross;
        const long from = pos + ax.Start(pad);
        c->SetPos(ax.Rect(from, from + len, at, at + cross), false);
        pos += ax.Start(pad) + len + ax.End(pad) + core.childPadding;
    }
}
} // namespace

// ---- ContainerCore ---------------------------------------------------------

ContainerCore::~ContainerCore() = default;

CControlUI* ContainerCore::GetItemAt(int index) const {
    Lock l(owner_.Mutex());
    if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
    return items[static_cast<size_t>(index)];
}

int ContainerCore::GetItemIndex(CControlUI* control) const {
    Lock l(owner_.Mutex());
    auto it = std::find(items.begin(), items.end(), control);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// newIndex is the position after the move, counted once the control has been taken out: moving A
// to 2 in A, B, C, D gives B, C, A, D. An unknown control or an index outside the list changes
// nothing.
bool ContainerCore::SetItemIndex(CControlUI* control, int newIndex) {
    Lock l(owner_.Mutex());
    int old = GetItemIndex(control);
    if (old < 0 || newIndex < 0 || newIndex >= static_cast<int>(items.size())) return false;
    items.erase(items.begin() + old);
    items.insert(items.begin() + newIndex, control);
    owner_.NeedUpdate();
    return true;
}

int ContainerCore::GetCount() const {
    Lock l(owner_.Mutex());
    return static_cast<int>(items.size());
}

bool ContainerCore::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// An index equal to the count appends. On false the control was not taken in and stays the
// caller's.
bool ContainerCore::AddAt(CControlUI* control, int index) {
    if (!control) return false;
    Lock l(owner_.Mutex());
    if (index < 0 || index > static_cast<int>(items.size())) return false;
    // Only a control that already names this container as its parent can be
    // among the items; the search is skipped for the others, so building a
    // long list stays linear.
    if (control->GetParent() == &owner_ && std::find(items.begin(), items.end(), control) != items.end()) return false;
    items.insert(items.begin() + index, control);
    // With a manager the new child is initialised through it; without one it only learns its
    // parent, and the manager arrives later through SetManager.
    if (auto* pm = owner_.GetManager()) pm->InitControls(control, &owner_);
    else control->SetManager(nullptr, &owner_, false);
    // A child added to a hidden container starts hidden with it.
    control->SetInternVisible(owner_.IsVisible());
    owner_.NeedUpdate();
    return true;
}

// Takes the control out of the list and, unless autoDestroy is off or doNotDestroy is set,
// destroys it. In those two cases the caller is left owning it.
bool ContainerCore::Remove(CControlUI* control, bool doNotDestroy) {
    if (!control) return false;
    Lock l(owner_.Mutex());
    auto it = std::find(items.begin(), items.end(), control);
    if (it == items.end()) return false;
    items.erase(it);
    auto* pm = owner_.GetManager();
    // Has to come before the destruction, as the manager is handed a control that must still be
    // alive.
    if (pm) pm->ReapObjects(control);
    if (autoDestroy && !doNotDestroy) {
        // Delayed destruction hands the control to the manager, so code still running inside it
        // can finish; without a manager it is deleted at once.
        if (delayedDestroy && pm) pm->AddDelayedCleanup(control);
        else delete control;
    }
    owner_.NeedUpdate();
    return true;
}

bool ContainerCore::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* c = GetItemAt(index);
    return c ? Remove(c, doNotDestroy) : false;
}

void ContainerCore::RemoveAll() {
    Lock l(owner_.Mutex());
    std::vector<CControlUI*> old;
    // The list is emptied before the first child is destroyed, so code that looks at the container
    // meanwhile finds no dying children.
    old.swap(items);
    auto* pm = owner_.GetManager();
    for (auto* c : old) {
        if (pm) pm->ReapObjects(c);
        if (!autoDestroy) continue;
        if (delayedDestroy && pm) pm->AddDelayedCleanup(c);
        else delete c;
    }
    owner_.NeedUpdate();
}

// Unlike RemoveAll, this neither involves the manager nor requests a layout, and it deletes after
// releasing the lock. Children are left alone when autoDestroy is off.
void ContainerCore::DestroyAll() {
    std::vector<CControlUI*> old;
    {
        Lock l(owner_.Mutex());
        old.swap(items);
    }
    if (!autoDestroy) return;
    for (auto* c : old) delete c;
}

void ContainerCore::SetManager(CPaintManagerUI* manager) {
    Lock l(owner_.Mutex());
    for (auto* c : items) c->SetManager(manager, &owner_, true);
}

void ContainerCore::SetInternVisible(bool visible) {
    Lock l(owner_.Mutex());
    for (auto* c : items) c->SetInternVisible(visible);
}

void ContainerCore::SetEnabled(bool enabled) {
    Lock l(owner_.Mutex());
    for (auto* c : items) c->SetEnabled(enabled);
}

// Insets larger than the control collapse the area to zero size instead of turning it inside out:
// a width of 20 with insets of 15 on both sides gives left 15 and right 15. Layout code can rely
// on lengths not being negative.
RECT ContainerCore::InnerRect() const {
    RECT rc = owner_.GetPos();
    rc.left += inset.left;
    rc.top += inset.top;
    rc.right -= inset.right;
    rc.bottom -= inset.bottom;
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// A floating child is placed from the container's outer corner, ignoring the inset. In a parent at
// 100,50 an offset of 10,20 and a size of 80 by 30 give 110,70 to 190,100.
void ContainerCore::SetFloatPos(int index) {
    CControlUI* c = GetItemAt(index);
    if (!c || !c->IsFloat()) return;
    RECT parent = owner_.GetPos();
    SIZE xy = c->GetFixedXY();
    long w = c->GetFixedWidth();
    long h = c->GetFixedHeight();
    RECT rc{parent.left + xy.cx, parent.top + xy.cy, parent.left + xy.cx + w, parent.top + xy.cy + h};
    c->SetPos(rc, false);
}

// Searches this container and its children depth first and returns the first control that proc
// accepts. With UIFIND_HITTEST, data must point to a POINT; without it, data is only passed
// through to proc.
CControlUI* ContainerCore::FindControl(CControlUI::FindControlProc proc, void* data, UINT flags) {
    if ((flags & UIFIND_VISIBLE) && !owner_.IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) && !owner_.IsEnabled()) return nullptr;
    const bool hit = (flags & UIFIND_HITTEST) != 0;
    RECT rc = owner_.GetPos();
    if (hit && !rc.Contains(*static_cast<POINT*>(data))) return nullptr;
    auto self = [&]() -> CControlUI* {
        if (hit && !owner_.IsMouseEnabled()) return nullptr;
        return proc(&owner_, data);
    };
    // A copy of the list is searched, so the lock is not held here while proc and the children
    // run. The copy does not keep the children alive.
    std::vector<CControlUI*> children;
    bool mouseChild;
    {
        Lock l(owner_.Mutex());
        children = items;
        mouseChild = mouseChildEnabled;
    }
    // With mouse handling of children switched off, the container itself answers for a hit
    // anywhere inside it.
    if (hit && !mouseChild) return self();
    if (flags & UIFIND_ME_FIRST) {
        if (auto* r = self()) return r;
    }
    RECT inner = InnerRect();
    // A point on the inset border belongs to the container, not to its children.
    const bool searchChildren = !hit || inner.Contains(*static_cast<POINT*>(data));
    if (searchChildren) {
        if (flags & UIFIND_TOP_FIRST) {
            // Later children are painted over earlier ones, so searching backwards finds the one
            // on top.
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                if (auto* r = (*it)->FindControl(proc, data, flags)) return r;
            }
        } else {
            for (auto* c : children) {
                if (auto* r = c->FindControl(proc, data, flags)) return r;
            }
        }
    }
    // The container was already asked at the start in this mode; otherwise it is the fallback once
    // no child has matched.
    if (flags & UIFIND_ME_FIRST) return nullptr;
    return self();
}

void ContainerCore::DoPaint(IPainter& painter, const RECT& paint) {
    std::vector<CControlUI*> children;
    RECT clip;
    {
        Lock l(owner_.Mutex());
        children = items;
        // Children are drawn inside their container only.
        const RECT own = owner_.GetPos();
        clip = RECT{std::max(paint.left, own.left), std::max(paint.top, own.top), std::min(paint.right, own.right),
                    std::min(paint.bottom, own.bottom)};
    }
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    for (auto* c : children) {
        if (!c->IsVisible()) continue;
        const RECT rc = c->GetPos();
        // Children that do not overlap the visible part are skipped, which matters for long
        // scrolled lists. Right and bottom edges are exclusive, so merely touching is no overlap.
        if (rc.right <= clip.left || rc.left >= clip.right || rc.bottom <= clip.top || rc.top >= clip.bottom) continue;
        c->DoPaint(painter, clip);
    }
    long pos, range, page;
    {
        Lock l(owner_.Mutex());
        pos = scrollY;
        range = vscroll ? scrollRange : 0;
        page = scrollPage;
    }
    // Drawn after the children so that it lies on top of them, and only when there is something to
    // scroll.
    if (range > 0) painter.PaintScrollBar(owner_, clip, pos, range, page);
}

// Starts at index itself and walks one way without wrapping round. An index outside the list is
// moved to the nearest end first, so -1 starts at 0; the result is -1 when no visible, enabled
// list item is found.
int ContainerCore::FindSelectable(int index, bool forward) const {
    Lock l(owner_.Mutex());
    const int n = static_cast<int>(items.size());
    if (n == 0) return -1;
    index = std::clamp(index, 0, n - 1);
    for (int i = index; i >= 0 && i < n; i += forward ? 1 : -1) {
        auto* c = items[static_cast<size_t>(i)];
        if (c->GetInterface(L"ListItem") && c->IsVisible() && c->IsEnabled()) return i;
    }
    return -1;
}

// Expects the name in lowercase already. Returns false for names it does not know so that the
// caller can pass them on; unknown alignment words fall back to left or top.
bool ContainerCore::SetAttribute(const std::wstring& name, const std::wstring& value) {
    Lock l(owner_.Mutex());
    if (name == L"inset") inset = ui::ParseRect(value);
    else if (name == L"childpadding") childPadding = static_cast<int>(ui::ParseLong(value));
    else if (name == L"childalign") {
        std::wstring v = ui::ToLower(value);
        childAlign = v == L"center" ? DT_CENTER : v == L"right" ? DT_RIGHT : DT_LEFT;
    } else if (name == L"childvalign") {
        std::wstring v = ui::ToLower(value);
        childVAlign = v == L"vcenter" ? DT_VCENTER : v == L"bottom" ? DT_BOTTOM : DT_TOP;
    } else if (name == L"mousechild") mouseChildEnabled = ui::ParseBool(value);
    else if (name == L"autodestroy") autoDestroy = ui::ParseBool(value);
    else if (name == L"delayeddestroy") delayedDestroy = ui::ParseBool(value);
    else if (name == L"scrollstepsize") scrollStepSize = static_cast<int>(ui::ParseLong(value));
    else if (name == L"vscrollbarstyle") vscrollbarStyle = value;
    else if (name == L"hscrollbarstyle") hscrollbarStyle = value;
    else if (name == L"vscrollbar") vscroll = ui::ParseBool(value);
    else if (name == L"hscrollbar") {}   // nothing scrolls sideways
    else return false;
    owner_.NeedUpdate();
    return true;
}

// ---- CContainerUI ----------------------------------------------------------

LPCTSTR CContainerUI::GetClass() const { return L"ContainerUI"; }
void* CContainerUI::GetInterface(LPCTSTR name) {
    std::wstring_view n = name ? name : L"";
    // The cast matters because the result is a void pointer: whoever turns it back into an
    // IContainerUI pointer needs the address of exactly that part of the object.
    if (n == L"IContainer") return static_cast<IContainerUI*>(this);
    if (n == L"Container") return this;
    return CControlUI::GetInterface(name);
}

// Each visible child starts at the inner top-left corner, so children overlap. A fixed size of
// zero or less means filling the inner area, within the child's limits.
void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
    Lock l(Mutex());
    CControlUI::SetPos(rc, needInvalidate);
    RECT inner = m_core.InnerRect();
    for (int i = 0; i < static_cast<int>(m_core.items.size()); ++i) {
        CControlUI* c = m_core.items[static_cast<size_t>(i)];
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            m_core.SetFloatPos(i);
            continue;
        }
        long w = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : inner.Width();
        long h = c->GetFixedHeight() > 0 ? c->GetFixedHeight() : inner.Height();
        w = Clamp(w, c->GetMinWidth(), c->GetMaxWidth());
        h = Clamp(h, c->GetMinHeight(), c->GetMaxHeight());
        c->SetPos(RECT{inner.left, inner.top, inner.left + w, inner.top + h}, false);
    }
}

// The value is recorded under the lowercase name first; the base class sees only what the core
// does not recognise.
void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    std::wstring n = ui::ToLower(name ? name : L"");
    std::wstring v = value ? value : L"";
    {
        Lock l(Mutex());
        m_attributes[n] = v;
    }
    if (m_core.SetAttribute(n, v)) return;
    CControlUI::SetAttribute(name, value);
}

void CContainerUI::DoPaint(IPainter& painter, const RECT& paint) {
    if (!IsVisible()) return;
    CControlUI::DoPaint(painter, paint);
    m_core.DoPaint(painter, paint);
}

// ---- Stacking layouts ------------------------------------------------------

LPCTSTR CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }
void* CVerticalLayoutUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"VerticalLayout") return this;
    return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
    Lock l(Mutex());
    // Calls CControlUI directly, because CContainerUI::SetPos would first lay the children on top
    // of each other.
    CControlUI::SetPos(rc, needInvalidate);
    const UINT a = m_core.childAlign;
    StackChildren(m_core, StackAxis{true},
                  a == DT_CENTER ? CrossAlign::Center : a == DT_RIGHT ? CrossAlign::End : CrossAlign::Start);
}

// The wheel is used up only when there is something to scroll; otherwise the event goes on to the
// base class.
void CVerticalLayoutUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        bool scrolls;
        {
            Lock l(Mutex());
            scrolls = m_core.vscroll && m_core.scrollRange > 0;
        }
        if (scrolls) {
            // A positive wheel delta (high word) moves up.
            if (static_cast<std::int16_t>(HiWord(event.wParam)) > 0) LineUp();
            else LineDown();
            return;
        }
    }
    CContainerUI::DoEvent(event);
}

// A pending layout is carried out first, since the position and the range are only brought up to
// date by SetPos.
SIZE CVerticalLayoutUI::GetScrollPos() const {
    if (auto* pm = GetManager()) pm->EnsureLayout();
    Lock l(Mutex());
    return SIZE{0, m_core.scrollY};
}
SIZE CVerticalLayoutUI::GetScrollRange() const {
    if (auto* pm = GetManager()) pm->EnsureLayout();
    Lock l(Mutex());
    return SIZE{0, m_core.vscroll ? m_core.scrollRange : 0};
}
// Limits the position to the range, so 250 in a range of 200 becomes 200. An unchanged position
// costs no new layout.
void CVerticalLayoutUI::SetScrollPos(SIZE pos) {
    Lock l(Mutex());
    if (!m_core.vscroll) return;
    const long y = std::clamp(pos.cy, 0L, m_core.scrollRange);
    if (y == m_core.scrollY) return;
    m_core.scrollY = y;
    SetPos(m_rcItem, true);   // children move; the view is painted again
}
namespace {
// A missing or non-positive step size counts as 30.
long LineStep(const ContainerCore& core) { return core.scrollStepSize > 0 ? core.scrollStepSize : 30; }
} // namespace
// The lock spans reading the position and setting the new one, so no other thread can scroll in
// between.
void CVerticalLayoutUI::LineUp() { Lock l(Mutex()); SetScrollPos(SIZE{0, m_core.scrollY - LineStep(m_core)}); }
void CVerticalLayoutUI::LineDown() { Lock l(Mutex()); SetScrollPos(SIZE{0, m_core.scrollY + LineStep(m_core)}); }
// Moves a page less one line step, so some of the old content stays in view: 270 for a page of 300
// and a step of 30. The minimum of 1 keeps very small views moving in the right direction.
void CVerticalLayoutUI::PageUp() { Lock l(Mutex()); SetScrollPos(SIZE{0, m_core.scrollY - std::max(1L, m_core.scrollPage - LineStep(m_core))}); }
void CVerticalLayoutUI::PageDown() { Lock l(Mutex()); SetScrollPos(SIZE{0, m_core.scrollY + std::max(1L, m_core.scrollPage - LineStep(m_core))}); }
void CVerticalLayoutUI::HomeUp() { SetScrollPos(SIZE{0, 0}); }
void CVerticalLayoutUI::EndDown() { Lock l(Mutex()); SetScrollPos(SIZE{0, m_core.scrollRange}); }

LPCTSTR CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }
void* CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"HorizontalLayout") return this;
    return CContainerUI::GetInterface(name);
}

// Stacks from left to right; childvalign decides where a child sits vertically when it does not
// fill the height.
void CHorizontalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
    Lock l(Mutex());
    CControlUI::SetPos(rc, needInvalidate);
    const UINT a = m_core.childVAlign;
    StackChildren(m_core, StackAxis{false},
                  a == DT_VCENTER ? CrossAlign::Center : a == DT_BOTTOM ? CrossAlign::End : CrossAlign::Start);
}

// ---- Tab layouts -----------------------------------------------------------

LPCTSTR CTabLayoutUI::GetClass() const { return L"TabLayoutUI"; }
void* CTabLayoutUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"TabLayout") return this;
    return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// The first page that is itself visible becomes the current one, and the others are hidden as they
// are added. Inserting at or before the current page shifts its index: with page 1 current, an
// insert at 0 makes it 2.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
    Lock l(Mutex());
    if (!CContainerUI::AddAt(control, index)) return false;
    if (m_iCurSel < 0 && control->IsOwnVisible()) {
        m_iCurSel = index;
    } else {
        if (m_iCurSel >= index) ++m_iCurSel;
        control->SetVisible(false);
    }
    if (m_iCurSel < 0) m_iCurSel = -1;
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* control, bool doNotDestroy) {
    Lock l(Mutex());
    // Looked up before the removal, because afterwards the control has no index any more.
    int index = GetItemIndex(control);
    if (!CContainerUI::Remove(control, doNotDestroy)) return false;
    if (index == m_iCurSel) {
        // Reset so that SelectItem does not take the next page for the current one. Removing page
        // 1 of three moves the last page to index 1, the same number as before, and without the
        // reset it would stay hidden. No event is sent for this.
        m_iCurSel = -1;
        if (GetCount() > 0) SelectItem(std::min(index, GetCount() - 1), false);
    } else if (index < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CTabLayoutUI::RemoveAll() {
    Lock l(Mutex());
    m_iCurSel = -1;
    CContainerUI::RemoveAll();
}

int CTabLayoutUI::GetCurSel() const { Lock l(Mutex()); return m_iCurSel; }

// Shows exactly one child and hides the rest. Returns false for an index outside the list;
// selecting the current page again succeeds without an event.
bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
    int old;
    {
        Lock l(Mutex());
        if (index < 0 || index >= GetCount()) return false;
        if (index == m_iCurSel) return true;
        old = m_iCurSel;
        m_iCurSel = index;
        for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
        NeedUpdate();
    }
    // Sent after the lock taken here is released, with the new index and the previous one, which
    // is -1 if no page was selected.
    if (triggerEvent) SendNotify(DUI_MSGTYPE_TABSELECT, index, old);
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* control, bool triggerEvent) {
    int i = GetItemIndex(control);
    return i >= 0 && SelectItem(i, triggerEvent);
}

// The visible page fills the inner area; its fixed size and limits are not consulted here.
void CTabLayoutUI::SetPos(RECT rc, bool needInvalidate) {
    Lock l(Mutex());
    CControlUI::SetPos(rc, needInvalidate);
    RECT inner = m_core.InnerRect();
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) continue;
        if (c->IsFloat()) {
            m_core.SetFloatPos(i);
            continue;
        }
        c->SetPos(inner, false);
    }
}

void CTabLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // Selects without an event. The pages must already have been added, since an index outside the
    // list is ignored.
    if (ui::ToLower(name ? name : L"") == L"selectedid") {
        SelectItem(static_cast<int>(ui::ParseLong(value ? value : L"")), false);
        return;
    }
    CContainerUI::SetAttribute(name, value);
}

LPCTSTR CAnimationTabLayoutUI::GetClass() const { return L"AnimationTabLayoutUI"; }
void* CAnimationTabLayoutUI::GetInterface(LPCTSTR name) {
    if (name && std::wstring_view(name) == L"AnimationTabLayout") return this;
    return CTabLayoutUI::GetInterface(name);
}
bool CAnimationTabLayoutUI::IsAnimating() const { Lock l(Mutex()); return m_bAnimating; }
void CAnimationTabLayoutUI::SetAnimatingForTest(bool running) { Lock l(Mutex()); m_bAnimating = running; }
void CAnimationTabLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
    if (ui::ToLower(name ? name : L"") == L"animation_direction") {
        Lock l(Mutex());
        // Only the exact lowercase word "vertical" counts; other values mean horizontal.
        m_bVertical = std::wstring_view(value ? value : L"") == L"vertical";
        m_attributes[L"animation_direction"] = value ? value : L"";
        return;
    }
    CTabLayoutUI::SetAttribute(name, value);
}
