/*
 * Keeps a selection in step between items and their owner, and builds the list, combo box and tree
 * on that. A click reaches ItemEvent, then the item's Select, then the owner's SelectItem, which
 * clears the old item, records the new index and sends the notice. Items hold their index and
 * owner, which the owner refreshes on adds and removes. The tree stores its nodes as one flat run
 * of list items in display order, while parent and child links live in the nodes; both must change
 * together.
 */
#include "ui/ListUI.h"

#include "ui/ComboDropWnd.h"
#include "ui/PaintManagerUI.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
bool Is(LPCTSTR name, const wchar_t* what) { return name && std::wstring_view(name) == what; }

// Gives null for a control that is not a list item. The void pointer is cast straight back to
// IListItemUI, so GetInterface must return exactly that base pointer, as the item classes do with
// their static_cast; returning plain this would give a wrong address.
IListItemUI* AsItem(CControlUI* c) {
    return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr;
}

// Shared select rule of the two item kinds.
bool SelectItemState(CControlUI& self, ListItemState& st, bool select, bool triggerEvent) {
    IListOwnerUI* owner;
    int index;
    {
        Lock l(self.Mutex());
        if (!self.IsEnabled()) return false;
        // This return ends the mutual calls between item and owner: when SelectItem calls Select
        // on an item already marked, nothing more happens.
        if (st.selected == select) return true;
        st.selected = select;
        owner = st.owner;
        index = st.index;
        self.Invalidate();
    }
    // Called after the guard above is released, with the copied owner and index. A deselect is not
    // passed up, because SelectItem issues it itself while changing the selection.
    if (select && owner) owner->SelectItem(index, false, triggerEvent);
    return true;
}

// Returns true when the event was an item event.
bool ItemEvent(CControlUI& self, IListItemUI& item, TEventUI& event, void (*notify)(CControlUI&, LPCTSTR)) {
    if (event.Type == UIEVENT_BUTTONDOWN) {
        // A disabled item swallows the press, so the base control does not see it either.
        if (!self.IsEnabled()) return true;
        // Sent before the selection changes, and also for an item already selected, where no
        // "itemselect" follows.
        notify(self, DUI_MSGTYPE_ITEMCLICK);
        item.Select(true, true);
        return true;
    }
    if (event.Type == UIEVENT_RBUTTONDOWN) {
        // A right click selects the item first, so its menu acts on what is shown.
        if (self.IsEnabled()) item.Select(true, true);
        return true;
    }
    if (event.Type == UIEVENT_CONTEXTMENU) {
        if (auto* pm = self.IsEnabled() ? self.GetManager() : nullptr) pm->SendNotify(&self, DUI_MSGTYPE_ITEMRCLICK, 0, event.lParam);
        return true;
    }
    if (event.Type == UIEVENT_DBLCLICK) {
        if (self.IsEnabled()) notify(self, DUI_MSGTYPE_ITEMACTIVATE);
        return true;
    }
    // The release is claimed without any action, so the base class does not handle it.
    return event.Type == UIEVENT_BUTTONUP;
}

void NotifyVia(CControlUI& c, LPCTSTR type) {
    if (auto* pm = c.GetManager()) pm->SendNotify(&c, type);
}
} // namespace

// ---- items -----------------------------------------------------------------

template <class Control>
int ListItemControlUI<Control>::GetIndex() const { Lock l(this->Mutex()); return m_item.index; }
template <class Control>
void ListItemControlUI<Control>::SetIndex(int index) { Lock l(this->Mutex()); m_item.index = index; }
template <class Control>
IListOwnerUI* ListItemControlUI<Control>::GetOwner() { Lock l(this->Mutex()); return m_item.owner; }
template <class Control>
void ListItemControlUI<Control>::SetOwner(CControlUI* owner) {
    Lock l(this->Mutex());
    m_item.owner = owner ? static_cast<IListOwnerUI*>(owner->GetInterface(L"IListOwner")) : nullptr;
}
template <class Control>
bool ListItemControlUI<Control>::IsSelected() const { Lock l(this->Mutex()); return m_item.selected; }
template <class Control>
bool ListItemControlUI<Control>::Select(bool select, bool triggerEvent) {
    return SelectItemState(*this, m_item, select, triggerEvent);
}
template <class Control>
void ListItemControlUI<Control>::DoEvent(TEventUI& event) {
    if (ItemEvent(*this, *this, event, NotifyVia)) return;
    Control::DoEvent(event);
}
template <class Control>
void ListItemControlUI<Control>::SetAttribute(LPCTSTR name, LPCTSTR value) {
    // A selection made by attribute sends no "itemselect".
    if (ui::ToLower(name ? name : L"") == L"selected") Select(ui::ParseBool(value ? value : L""), false);
    Control::SetAttribute(name, value);
}

// The template members are defined in this file only, so another base class needs its own line
// here and a matching extern line in the header.
template class ListItemControlUI<CLabelUI>;
template class ListItemControlUI<CHorizontalLayoutUI>;

LPCTSTR CListLabelElementUI::GetClass() const { return L"ListLabelElementUI"; }
void* CListLabelElementUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (Is(name, L"ListLabelElement")) return this;
    return CLabelUI::GetInterface(name);
}

LPCTSTR CListContainerElementUI::GetClass() const { return L"ListContainerElementUI"; }
void* CListContainerElementUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"ListItem")) return static_cast<IListItemUI*>(this);
    if (Is(name, L"ListContainerElement")) return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

// ---- list owners -----------------------------------------------------------

template <class Container>
void ListOwnerControlUI<Container>::Reindex(int from) {
    // Only the items from the change on move, so appending stays linear.
    for (int i = std::max(0, from); i < this->GetCount(); ++i) {
        // Controls that are not list items are skipped but still take up an index.
        if (auto* it = AsItem(this->GetItemAt(i))) it->SetIndex(i);
    }
}

template <class Container>
bool ListOwnerControlUI<Container>::Add(CControlUI* control) { return AddAt(control, this->GetCount()); }

template <class Container>
bool ListOwnerControlUI<Container>::AddAt(CControlUI* control, int index) {
    Lock l(this->Mutex());
    if (!Container::AddAt(control, index)) return false;
    if (auto* it = AsItem(control)) it->SetOwner(this);
    // Keeps the same item selected: with 2 selected, an insert at 1 makes it 3, and an insert at 3
    // leaves it at 2.
    if (m_iCurSel >= index) ++m_iCurSel;
    Reindex(index);
    return true;
}

template <class Container>
bool ListOwnerControlUI<Container>::Remove(CControlUI* control, bool doNotDestroy) {
    Lock l(this->Mutex());
    int index = this->GetItemIndex(control);
    if (index < 0) return false;
    // Removing the selected item leaves no selection and sends no notice. Removing an earlier one
    // shifts the index: with 3 selected, removing 1 gives 2.
    if (index == m_iCurSel) m_iCurSel = -1;
    else if (index < m_iCurSel) --m_iCurSel;
    // Must come before the container's Remove, which may destroy the control.
    if (auto* it = AsItem(control)) it->SetOwner(nullptr);
    bool ok = Container::Remove(control, doNotDestroy);
    Reindex(index);
    return ok;
}

template <class Container>
bool ListOwnerControlUI<Container>::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* c = this->GetItemAt(index);
    return c ? Remove(c, doNotDestroy) : false;
}

template <class Container>
void ListOwnerControlUI<Container>::RemoveAll() {
    Lock l(this->Mutex());
    m_iCurSel = -1;
    Container::RemoveAll();
}

template <class Container>
int ListOwnerControlUI<Container>::GetCurSel() const { Lock l(this->Mutex()); return m_iCurSel; }

template <class Container>
bool ListOwnerControlUI<Container>::SelectItem(int index, bool takeFocus, bool triggerEvent) {
    int old;
    {
        Lock l(this->Mutex());
        // Selecting the current item again succeeds without a notice.
        if (index == m_iCurSel) return true;
        old = m_iCurSel;
        if (old >= 0) {
            if (auto* prev = AsItem(this->GetItemAt(old))) {
                m_iCurSel = -1;
                prev->Select(false, false);
            }
        }
        // The old selection is given up before the new target is checked. A negative index
        // therefore clears the selection, and so does a target that is disabled or no list item;
        // these cases return false and send no notice.
        m_iCurSel = -1;
        if (index < 0) return false;
        CControlUI* c = this->GetItemAt(index);
        auto* item = AsItem(c);
        if (!item || !c->IsEnabled()) return false;
        // Must be set before the item is marked. Select calls back into SelectItem with this
        // index, and the test at the top then returns at once instead of starting over.
        m_iCurSel = index;
        item->Select(true, false);
        ItemSelected(*c, takeFocus);
    }
    // Sent after this method's lock is released, so a handler does not run under it. The old index
    // is -1 when nothing was selected.
    if (triggerEvent) this->SendNotify(DUI_MSGTYPE_ITEMSELECT, index, old);
    return true;
}

template class ListOwnerControlUI<CVerticalLayoutUI>;
template class ListOwnerControlUI<CContainerUI>;

// ---- CListUI ---------------------------------------------------------------

LPCTSTR CListUI::GetClass() const { return L"ListUI"; }
void* CListUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"List")) return this;
    if (Is(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(name);
}

void CListUI::ItemSelected(CControlUI& item, bool takeFocus) {
    if (takeFocus) item.SetFocus();
    // The selected item comes into view.
    const RECT rc = item.GetPos();
    const RECT inner = m_core.InnerRect();
    // Scrolls by just the hidden part: an item top at 90 with the view's top at 100 moves scrollY
    // from 50 to 40. For an item taller than the view, a hidden top is tested first.
    if (rc.top < inner.top) SetScrollPos(SIZE{0, m_core.scrollY - (inner.top - rc.top)});
    else if (rc.bottom > inner.bottom) SetScrollPos(SIZE{0, m_core.scrollY + (rc.bottom - inner.bottom)});
}

CListUI::CListUI() { m_core.vscroll = true; }

void CListUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
        int cur = GetCurSel();
        if (event.chKey == VK_LEFT) { SelectItem(FindSelectable(cur - 1, false), true); return; }
        // With nothing selected cur is -1, so the search to the right starts at item 0.
        if (event.chKey == VK_RIGHT) { SelectItem(FindSelectable(cur + 1, true), true); return; }
    }
    CVerticalLayoutUI::DoEvent(event);
}

// ---- CComboUI --------------------------------------------------------------

LPCTSTR CComboUI::GetClass() const { return L"ComboUI"; }
void* CComboUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"Combo")) return this;
    if (Is(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(name);
}
UINT CComboUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP : 0; }

void CComboUI::ItemSelected(CControlUI&, bool) { Invalidate(); }

CDuiString CComboUI::GetText() const {
    Lock l(Mutex());
    // A selected item lends the combo its text; the combo's own text shows only while nothing is
    // selected.
    if (m_iCurSel >= 0) {
        if (auto* c = GetItemAt(m_iCurSel)) return c->GetText();
    }
    return CContainerUI::GetText();
}

void CComboUI::SetPos(RECT rc, bool needInvalidate) {
    // The items live in the drop-down list, not inside the combo.
    CControlUI::SetPos(rc, needInvalidate);
}

CControlUI* CComboUI::FindControl(FindControlProc proc, void* data, UINT flags) {
    // A hit test stops at the box, because the items have no place inside it. Other searches still
    // reach the items.
    if (flags & UIFIND_HITTEST) return CControlUI::FindControl(proc, data, flags);
    return CContainerUI::FindControl(proc, data, flags);
}

CComboUI::~CComboUI() {
    // Tells an open list that its combo is going away; DropWindowGone is the same message in the
    // other direction.
    if (m_pDropWnd) m_pDropWnd->ComboGone();
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate()) return false;
    // Sent before the items are counted, so a handler that fills the combo during this call can
    // still get a list opened.
    SendNotify(DUI_MSGTYPE_DROPDOWN);
    // A second click closes the open list (it loses the focus) instead of opening another.
    if (!m_pDropWnd && GetCount() > 0) m_pDropWnd = CComboDropWnd::Open(*this);
    return true;
}

CComboDropWnd* CComboUI::GetDropWindow() const { Lock l(Mutex()); return m_pDropWnd; }
void CComboUI::DropWindowGone(CComboDropWnd* wnd) {
    Lock l(Mutex());
    // The comparison keeps a late report from an older window from clearing the pointer to a newer
    // one.
    if (m_pDropWnd == wnd) m_pDropWnd = nullptr;
}

void CComboUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN: {
        Lock l(Mutex());
        if (m_bEnabled) m_bPushed = true;
        return;
    }
    case UIEVENT_BUTTONUP: {
        bool activate = false;
        {
            Lock l(Mutex());
            // Activation needs both the press and the release on the combo; releasing elsewhere
            // only ends the pushed state.
            activate = m_bPushed && m_rcItem.Contains(event.ptMouse);
            m_bPushed = false;
        }
        // Runs outside the lock above, since it sends a notice and may open a window.
        if (activate) Activate();
        return;
    }
    case UIEVENT_KEYDOWN:
        if (!IsEnabled()) return;
        if (event.chKey == VK_LEFT) { SelectItem(FindSelectable(GetCurSel() - 1, false)); return; }
        if (event.chKey == VK_RIGHT) { SelectItem(FindSelectable(GetCurSel() + 1, true)); return; }
        break;
    default:
        break;
    }
    CContainerUI::DoEvent(event);
}

// ---- tree ------------------------------------------------------------------

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* parent) : m_pParentNode(parent) {}

CTreeNodeUI::~CTreeNodeUI() {
    // Nodes inside a tree are owned by the tree's item list; loose ones by their parent.
    if (!m_pTreeView) {
        // Each deleted child is loose as well, so its own destructor deletes the nodes below it.
        for (auto* n : m_childNodes) delete n;
    }
}

LPCTSTR CTreeNodeUI::GetClass() const { return L"TreeNodeUI"; }
void* CTreeNodeUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"TreeNode")) return this;
    return CListContainerElementUI::GetInterface(name);
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* node) {
    if (!node || node == this) return false;
    CTreeViewUI* tree;
    {
        Lock l(Mutex());
        node->m_pParentNode = this;
        tree = m_pTreeView;
        // With no tree yet, the child is only recorded. It joins the list later, when AddAt
        // collects the whole subtree of the node being added.
        if (!tree) {
            m_childNodes.push_back(node);
            return true;
        }
    }
    // The insert must precede the push_back. InsertUnder looks up the last node of this subtree in
    // the list; if the new node were already a child, that last node would not be in the list yet
    // and the insert would fail.
    if (!tree->InsertUnder(this, node)) return false;
    Lock l(Mutex());
    m_childNodes.push_back(node);
    // A node added under a collapsed parent starts hidden.
    if (!m_bExpanded) node->SetVisible(false);
    return true;
}

bool CTreeNodeUI::RemoveChildNode(CTreeNodeUI* node) {
    CTreeViewUI* tree;
    {
        Lock l(Mutex());
        auto it = std::find(m_childNodes.begin(), m_childNodes.end(), node);
        if (it == m_childNodes.end()) return false;
        tree = m_pTreeView;
        if (!tree) {
            m_childNodes.erase(it);
            // The node is destroyed, not handed back, so the caller's pointer is dead after this
            // returns true.
            delete node;
            return true;
        }
    }
    // Remove calls DetachChild on the parent, so the child list needs no erase here.
    return tree->Remove(node);
}

int CTreeNodeUI::GetCountChild() const { Lock l(Mutex()); return static_cast<int>(m_childNodes.size()); }
CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const {
    Lock l(Mutex());
    if (index < 0 || index >= static_cast<int>(m_childNodes.size())) return nullptr;
    return m_childNodes[static_cast<size_t>(index)];
}
bool CTreeNodeUI::IsHasChild() const { return GetCountChild() > 0; }
CTreeNodeUI* CTreeNodeUI::GetParentNode() const { Lock l(Mutex()); return m_pParentNode; }
void CTreeNodeUI::SetParentNode(CTreeNodeUI* parent) { Lock l(Mutex()); m_pParentNode = parent; }
CTreeViewUI* CTreeNodeUI::GetTreeView() const { Lock l(Mutex()); return m_pTreeView; }
void CTreeNodeUI::SetTreeView(CTreeViewUI* tree) { Lock l(Mutex()); m_pTreeView = tree; }
int CTreeNodeUI::GetTreeLevel() const {
    int level = 0;
    // Counts the parents, so a top node is level 0 and its grandchild level 2.
    for (CTreeNodeUI* p = GetParentNode(); p; p = p->GetParentNode()) ++level;
    return level;
}
bool CTreeNodeUI::IsExpanded() const { Lock l(Mutex()); return m_bExpanded; }

void CTreeNodeUI::SetExpand(bool expand) {
    {
        Lock l(Mutex());
        m_bExpanded = expand;
    }
    ShowSubtree(expand);
}

void CTreeNodeUI::ShowSubtree(bool show) {
    std::vector<CTreeNodeUI*> kids;
    {
        Lock l(Mutex());
        // Works on a copy, so the lock is not held while the children are changed.
        kids = m_childNodes;
    }
    for (auto* n : kids) {
        n->SetVisible(show);
        // A nested node keeps its own expanded state. If A holds B, B holds C and B is collapsed,
        // expanding A shows B but leaves C hidden.
        n->ShowSubtree(show && n->IsExpanded());
    }
}

void CTreeNodeUI::DetachChild(CTreeNodeUI* node) {
    Lock l(Mutex());
    m_childNodes.erase(std::remove(m_childNodes.begin(), m_childNodes.end(), node), m_childNodes.end());
    node->SetParentNode(nullptr);
}

void CTreeNodeUI::CollectSubtree(std::vector<CTreeNodeUI*>& out) {
    // The node comes before its children, and each child's subtree is finished before the next
    // child: A with children B and D, where B holds C, gives A, B, C, D. The tree's list uses this
    // order, so the last entry marks where the subtree ends.
    out.push_back(this);
    std::vector<CTreeNodeUI*> kids;
    {
        Lock l(Mutex());
        kids = m_childNodes;
    }
    for (auto* n : kids) n->CollectSubtree(out);
}

CTreeViewUI::~CTreeViewUI() = default;
LPCTSTR CTreeViewUI::GetClass() const { return L"TreeViewUI"; }
void* CTreeViewUI::GetInterface(LPCTSTR name) {
    if (Is(name, L"TreeView")) return this;
    return CListUI::GetInterface(name);
}

bool CTreeViewUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CTreeViewUI::AddAt(CControlUI* control, int index) {
    auto* node = control ? static_cast<CTreeNodeUI*>(control->GetInterface(L"TreeNode")) : nullptr;
    // Controls that are not tree nodes go in as plain list items.
    if (!node) return CListUI::AddAt(control, index);
    Lock l(Mutex());
    std::vector<CTreeNodeUI*> subtree;
    node->CollectSubtree(subtree);
    for (size_t i = 0; i < subtree.size(); ++i) {
        // The subtree takes consecutive places: three nodes added at 3 land at 3, 4 and 5. Naming
        // the CListUI version matters, since this override would collect each child's subtree
        // again.
        if (!CListUI::AddAt(subtree[i], index + static_cast<int>(i))) return i > 0;
        subtree[i]->SetTreeView(this);
    }
    return true;
}

bool CTreeViewUI::InsertUnder(CTreeNodeUI* parent, CTreeNodeUI* node) {
    Lock l(Mutex());
    std::vector<CTreeNodeUI*> parentTree;
    parent->CollectSubtree(parentTree);
    // If the parent is at 4 and its subtree has four nodes, the last is at 7 and the new node goes
    // in at 8. A parent that is not in this list fails here.
    int at = GetItemIndex(parentTree.back());
    if (at < 0) return false;
    return AddAt(node, at + 1);
}

bool CTreeViewUI::Remove(CControlUI* control, bool doNotDestroy) {
    auto* node = control ? static_cast<CTreeNodeUI*>(control->GetInterface(L"TreeNode")) : nullptr;
    if (!node) return CListUI::Remove(control, doNotDestroy);
    Lock l(Mutex());
    if (GetItemIndex(node) < 0) return false;
    // The parent must forget the node first, because the removal below may destroy it and leave
    // the parent with a dead pointer.
    if (auto* parent = node->GetParentNode()) parent->DetachChild(node);
    std::vector<CTreeNodeUI*> subtree;
    node->CollectSubtree(subtree);
    // The subtree was collected beforehand and goes from last to first, so a node leaves only
    // after everything below it.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) CListUI::Remove(*it, doNotDestroy);
    return true;
}

bool CTreeViewUI::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* c = GetItemAt(index);
    // Goes through this class's Remove, so taking out one row takes out the whole subtree of a
    // tree node.
    return c ? Remove(c, doNotDestroy) : false;
}

void CTreeViewUI::RemoveAll() { CListUI::RemoveAll(); }

void CComboUI::DoPaint(IPainter& painter, const RECT& paint) {
    if (!IsVisible()) return;
    CControlUI::DoPaint(painter, paint);
}
