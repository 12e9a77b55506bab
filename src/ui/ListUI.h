#pragma once
// Lists of selectable items, the combo box and the tree view.
#include "ui/ButtonUI.h"
#include "ui/ContainerUI.h"

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetCurSel() const = 0;
    // "itemselect" (wParam new index, lParam old) on a real change when asked.
    virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) = 0;
};

class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(CControlUI* owner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool select = true, bool triggerEvent = true) = 0;
};

// Item behaviour shared by the two item classes.
class ListItemState {
public:
    int index = -1;
    IListOwnerUI* owner = nullptr;
    bool selected = false;
};

// The item side of a list entry, mixed into a control class.
template <class Control>
class ListItemControlUI : public Control, public IListItemUI {
public:
    int GetIndex() const override;
    void SetIndex(int index) override;
    IListOwnerUI* GetOwner() override;
    void SetOwner(CControlUI* owner) override;
    bool IsSelected() const override;
    bool Select(bool select = true, bool triggerEvent = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;
private:
    ListItemState m_item;
};
extern template class ListItemControlUI<CLabelUI>;
extern template class ListItemControlUI<CHorizontalLayoutUI>;

class CListLabelElementUI : public ListItemControlUI<CLabelUI> {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
};

class CListContainerElementUI : public ListItemControlUI<CHorizontalLayoutUI> {
public:
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
};

// The owner side of a list: keeps its items' owner, index and the selection in
// step with adds and removes.
template <class Container>
class ListOwnerControlUI : public Container, public IListOwnerUI {
public:
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const override;
    bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;

protected:
    // The new selection is in place; called under the lock before "itemselect".
    virtual void ItemSelected(CControlUI& item, bool takeFocus) = 0;
    void Reindex(int from = 0);
    int m_iCurSel = -1;
};
extern template class ListOwnerControlUI<CVerticalLayoutUI>;
extern template class ListOwnerControlUI<CContainerUI>;

// Scrolls its items up and down when they do not fit.
class CListUI : public ListOwnerControlUI<CVerticalLayoutUI> {
public:
    CListUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;

protected:
    void ItemSelected(CControlUI& item, bool takeFocus) override;
};

// The drop-down list is not shown headless; its items are kept and selected by
// index (or by a click that a renderer's list would deliver).
class CComboDropWnd;

class CComboUI : public ListOwnerControlUI<CContainerUI> {
public:
    ~CComboUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    UINT GetControlFlags() const override;
    CDuiString GetText() const override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    CControlUI* FindControl(FindControlProc proc, void* data, UINT flags) override;
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    // The box only: its items belong to the drop-down list.
    void DoPaint(IPainter& painter, const RECT& paint) override;
    CDuiString GetNormalImage() const { return GetImage(L"normalimage"); }
    void SetNormalImage(LPCTSTR v) { SetImage(L"normalimage", v); }
    // The open drop-down list, or null.
    CComboDropWnd* GetDropWindow() const;
    void DropWindowGone(CComboDropWnd* wnd);

protected:
    CComboDropWnd* m_pDropWnd = nullptr;
    // Repaints for the new text; the combo takes no focus from a selection.
    void ItemSelected(CControlUI& item, bool takeFocus) override;
};

class CTreeViewUI;

class CTreeNodeUI : public CListContainerElementUI {
public:
    explicit CTreeNodeUI(CTreeNodeUI* parent = nullptr);
    ~CTreeNodeUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;

    bool AddChildNode(CTreeNodeUI* node);
    // Detaches a child node (and its subtree) from this node and from the tree.
    bool RemoveChildNode(CTreeNodeUI* node);
    int GetCountChild() const;
    CTreeNodeUI* GetChildNode(int index) const;
    bool IsHasChild() const;
    CTreeNodeUI* GetParentNode() const;
    void SetParentNode(CTreeNodeUI* parent);
    CTreeViewUI* GetTreeView() const;
    void SetTreeView(CTreeViewUI* tree);
    int GetTreeLevel() const;
    CDuiString GetItemText() const { return GetText(); }
    void SetItemText(LPCTSTR text) { SetText(text); }
    bool IsExpanded() const;
    void SetExpand(bool expand);
    // This node's subtree in display order (the node first).
    void CollectSubtree(std::vector<CTreeNodeUI*>& out);
    // Drops a child from this node's list only (the tree removes it from its items).
    void DetachChild(CTreeNodeUI* node);

private:
    void ShowSubtree(bool show);
    CTreeNodeUI* m_pParentNode = nullptr;
    CTreeViewUI* m_pTreeView = nullptr;
    std::vector<CTreeNodeUI*> m_childNodes;
    bool m_bExpanded = true;
};

// A list whose items are tree nodes in display order; GetCount counts every node.
class CTreeViewUI : public CListUI {
public:
    ~CTreeViewUI() override;
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control, bool doNotDestroy = false) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    // Inserts node (and its subtree) right after the last node of parent's subtree.
    bool InsertUnder(CTreeNodeUI* parent, CTreeNodeUI* node);
};
