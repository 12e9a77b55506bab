/*
 * Runs the control tree of one window: it turns window messages into control events, tracks the
 * focused, hot and pressed controls and gathers layout and paint requests. A change marks the
 * layout or adds an invalid rectangle, RequestPaint posts one message for many changes, and
 * EnsureLayout does the work before a paint or a hit test. m_mutex guards this state and is
 * recursive, so locked methods can call one another. MessageHandler, SetFocus and SendNotify
 * release their own lock before handlers run, because these may call back or remove controls.
 */
#include "ui/PaintManagerUI.h"

#include "ui/ButtonUI.h"
#include "ui/ContainerUI.h"
#include "ui/PaintResources.h"
#include "platform/Window.h"
#include "ui/UiTrace.h"

#include <algorithm>

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

// State common to the managers, under a mutex of its own, apart from the m_mutex of each manager.
struct Shared {
    std::mutex mutex;
    CDuiString instancePath;
    CDuiString resourcePath;
    int reloadSkinCount = 0;
    std::vector<CPaintManagerUI*> managers;
};
Shared& G() {
    // Built on first use, so a manager created during static initialisation finds it ready.
    static Shared s;
    return s;
}

bool IsSelfOrDescendant(CControlUI* node, CControlUI* ancestor) {
    // Walks up the parents, so it needs the parent links to be intact; a null node gives false.
    for (CControlUI* c = node; c; c = c->GetParent()) {
        if (c == ancestor) return true;
    }
    return false;
}

CControlUI* FindByName(CControlUI* c, void* data) {
    return c->GetName() == static_cast<const wchar_t*>(data) ? c : nullptr;
}
CControlUI* FindAny(CControlUI* c, void*) { return c; }

struct ClassQuery {
    const wchar_t* cls;
    int index;
};
CControlUI* FindByClass(CControlUI* c, void* data) {
    auto* q = static_cast<ClassQuery*>(data);
    if (std::wstring_view(c->GetClass()) != q->cls) return nullptr;
    // Only controls of the class are counted. With index 2 the first two matches lower it to 0 and
    // return null, which continues the walk, and the third is returned.
    return q->index-- == 0 ? c : nullptr;
}
} // namespace

CPaintManagerUI::CPaintManagerUI() {
    std::lock_guard<std::mutex> l(G().mutex);
    G().managers.push_back(this);
}

CPaintManagerUI::~CPaintManagerUI() {
    {
        // Leaves the shared list first, so GetPaintManagers does not hand out a manager that is
        // being torn down.
        std::lock_guard<std::mutex> l(G().mutex);
        auto& m = G().managers;
        m.erase(std::remove(m.begin(), m.end(), this), m.end());
    }
    CControlUI* root;
    {
        Lock l(m_mutex);
        root = m_pRoot;
        // Cleared under the lock, while the delete runs after it: a control's destructor that
        // calls back into this manager finds no tree to search.
        m_pRoot = nullptr;
        m_pFocus = m_pEventHover = m_pEventClick = m_pEventRClick = nullptr;
    }
    delete root;
    // Controls still queued for deletion would leak otherwise.
    DoDelayedCleanup();
}

void CPaintManagerUI::SetInstance(const CDuiString& instancePath) {
    std::lock_guard<std::mutex> l(G().mutex);
    G().instancePath = instancePath;
}
CDuiString CPaintManagerUI::GetInstancePath() {
    std::lock_guard<std::mutex> l(G().mutex);
    return G().instancePath;
}
void CPaintManagerUI::SetResourcePath(LPCTSTR path) {
    std::lock_guard<std::mutex> l(G().mutex);
    std::wstring p = path ? path : L"";
    // A separator is added so that file names can be appended: "skins" becomes "skins/". An empty
    // path stays empty, since "/" alone would name the root.
    if (!p.empty() && p.back() != L'\\' && p.back() != L'/') p += L'/';
    G().resourcePath = p;
}
CDuiString CPaintManagerUI::GetResourcePath() {
    std::lock_guard<std::mutex> l(G().mutex);
    return G().resourcePath;
}
void CPaintManagerUI::ReloadSkin() {
    std::lock_guard<std::mutex> l(G().mutex);
    ++G().reloadSkinCount;
}
int CPaintManagerUI::ReloadSkinCount() {
    std::lock_guard<std::mutex> l(G().mutex);
    return G().reloadSkinCount;
}
std::vector<CPaintManagerUI*> CPaintManagerUI::GetPaintManagers() {
    std::lock_guard<std::mutex> l(G().mutex);
    // A copy, so the caller can walk it without the lock; it does not keep the managers alive.
    return G().managers;
}

void CPaintManagerUI::Init(HWND hWnd, LPCTSTR name) {
    Lock l(m_mutex);
    m_hWnd = hWnd;
    m_name = name ? name : L"";
}
HWND CPaintManagerUI::GetPaintWindow() const { Lock l(m_mutex); return m_hWnd; }
CDuiString CPaintManagerUI::GetName() const { Lock l(m_mutex); return m_name; }

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    CControlUI* old;
    {
        Lock l(m_mutex);
        // Attaching the present root again must not delete it.
        old = m_pRoot == root ? nullptr : m_pRoot;
        m_pRoot = nullptr;
        // These may point into the old tree and would dangle after the delete.
        m_pFocus = m_pEventHover = m_pEventClick = m_pEventRClick = nullptr;
    }
    delete old;
    Lock l(m_mutex);
    m_pRoot = root;
    // The cached groups hold options of the old tree. m_pRoot is set before InitControls, which
    // needs it to find the peers of a selected option.
    m_groupCache.clear();
    InitControls(root, nullptr);
    m_bUpdateNeeded = true;
    return true;
}

CControlUI* CPaintManagerUI::GetRoot() const { Lock l(m_mutex); return m_pRoot; }

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) return false;
    Lock l(m_mutex);
    // Without a given parent the control keeps the one it has.
    control->SetManager(this, parent ? parent : control->GetParent(), true);
    // Options selected before they had a manager: in tree order, the later one wins.
    std::vector<COptionUI*> selected;
    control->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
            auto* opt = static_cast<COptionUI*>(c->GetInterface(L"Option"));
            if (opt && opt->IsSelected() && !opt->GetGroup().IsEmpty()) static_cast<std::vector<COptionUI*>*>(data)->push_back(opt);
            return nullptr;
        },
        &selected, UIFIND_ALL | UIFIND_ME_FIRST);
    // Walked backwards so that the last one clears the others: with A, B and C selected in one
    // group, C is kept, and A and B then fail the test below.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if ((*it)->IsSelected()) DeselectGroupPeers(*it);
    }
    m_bUpdateNeeded = true;
    return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
    {
        Lock l(m_mutex);
        // A timer left behind would send its event to a control that is gone.
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->control == control) {
                if (m_hWnd) ::KillTimer(m_hWnd, it->windowId);
                it = m_timers.erase(it);
            } else {
                ++it;
            }
        }
    }
    Lock l(m_mutex);
    // A pointer to something below the control is cleared as well, since it goes away with the
    // subtree. This has to run while the parent links are still intact.
    if (m_pFocus && IsSelfOrDescendant(m_pFocus, control)) m_pFocus = nullptr;
    if (m_pEventHover && IsSelfOrDescendant(m_pEventHover, control)) m_pEventHover = nullptr;
    if (m_pEventClick && IsSelfOrDescendant(m_pEventClick, control)) m_pEventClick = nullptr;
    if (m_pEventRClick && IsSelfOrDescendant(m_pEventRClick, control)) m_pEventRClick = nullptr;
    if (m_pRoot == control) m_pRoot = nullptr;
}

// Puts off the deletion, so a control can be removed from within its own event handler; the
// manager owns it from here. Without a window no message is posted, and the control waits for the
// next DoDelayedCleanup, at the latest the one in the destructor.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    Lock l(m_mutex);
    control->SetManager(this, nullptr, false);
    m_delayedCleanup.push_back(control);
    if (m_hWnd) ::PostMessage(m_hWnd, UIMSG_CLEANUP, 0, 0);
}

void CPaintManagerUI::DoDelayedCleanup() {
    std::vector<CControlUI*> list;
    {
        Lock l(m_mutex);
        // Swapped out under the lock and deleted outside it. A destructor that queues more
        // controls fills the new list and does not disturb this loop.
        list.swap(m_delayedCleanup);
    }
    for (auto* c : list) delete c;
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const {
    Lock l(m_mutex);
    // Unnamed controls are never found by name.
    if (!m_pRoot || !name || !*name) return nullptr;
    return m_pRoot->FindControl(FindByName, const_cast<wchar_t*>(name), UIFIND_ALL | UIFIND_ME_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    // A hit test compares positions, so a pending layout has to run first.
    const_cast<CPaintManagerUI*>(this)->EnsureLayout();
    Lock l(m_mutex);
    if (!m_pRoot) return nullptr;
    return m_pRoot->FindControl(FindAny, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) const {
    if (!parent || !name || !*name) return nullptr;
    Lock l(m_mutex);
    // The parent itself is not a match: only what lies inside it.
    CControlUI* found = parent->FindControl(FindByName, const_cast<wchar_t*>(name), UIFIND_ALL | UIFIND_ME_FIRST);
    if (found == parent) {
        auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
        if (!container) return nullptr;
        // The first walk stopped at the parent because it bears the name itself, so the search
        // starts again in each child.
        for (int i = 0; i < container->GetCount(); ++i) {
            if (auto* r = container->GetItemAt(i)->FindControl(FindByName, const_cast<wchar_t*>(name), UIFIND_ALL | UIFIND_ME_FIRST)) return r;
        }
        return nullptr;
    }
    return found;
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index) const {
    if (!parent || !className) return nullptr;
    Lock l(m_mutex);
    // The parent itself counts here, unlike in FindSubControlByName, so index 0 can return it.
    ClassQuery q{className, index};
    return parent->FindControl(FindByClass, &q, UIFIND_ALL | UIFIND_ME_FIRST);
}

void CPaintManagerUI::CollectGroup(CControlUI* control, const std::wstring& group, std::vector<COptionUI*>& out) const {
    struct Ctx {
        const std::wstring* group;
        std::vector<COptionUI*>* out;
    } ctx{&group, &out};
    control->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
            auto* cx = static_cast<Ctx*>(data);
            if (auto* opt = static_cast<COptionUI*>(c->GetInterface(L"Option"))) {
                if (opt->GetGroup().str() == *cx->group) cx->out->push_back(opt);
            }
            return nullptr;   // keep walking
        },
        &ctx, UIFIND_ALL | UIFIND_ME_FIRST);
}

const std::vector<COptionUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR groupName) {
    Lock l(m_mutex);
    if (!groupName || !*groupName || !m_pRoot) return nullptr;
    std::vector<COptionUI*> list;
    CollectGroup(m_pRoot, groupName, list);
    // A list returned from here has at least one entry; an unknown group gives null.
    if (list.empty()) return nullptr;
    // The list is replaced only when the group changed, so a caller walking the
    // list while its notifications run keeps a valid list.
    auto& slot = m_groupCache[groupName];
    if (slot != list) slot = std::move(list);
    // Points into the cache, which AttachDialog clears, so it must not be kept across a change of
    // root.
    return &slot;
}

void CPaintManagerUI::DeselectGroupPeers(COptionUI* selected) {
    Lock l(m_mutex);
    if (!selected || !m_pRoot) return;
    std::wstring group = selected->GetGroup().str();
    if (group.empty()) return;
    std::vector<COptionUI*> list;
    // Collected afresh rather than through m_groupCache, so a list that a caller is walking stays
    // untouched.
    CollectGroup(m_pRoot, group, list);
    for (auto* o : list) {
        if (o != selected) o->DeselectQuietly();
    }
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    Lock l(m_mutex);
    // A notifier is listed once at most, so it is not told twice of the same event.
    if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    Lock l(m_mutex);
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) return false;
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool) {
    // Delivered synchronously, without the lock, so handlers may do anything.
    std::vector<INotifyUI*> notifiers;
    {
        Lock l(m_mutex);
        // Handlers may add or remove notifiers, so the loop runs over a copy.
        notifiers = m_notifiers;
    }
    for (auto* n : notifiers) {
        {
            Lock l(m_mutex);
            // One that an earlier handler removed is skipped, since it may no longer exist; one
            // added meanwhile gets its first call with the next notification.
            if (std::find(m_notifiers.begin(), m_notifiers.end(), n) == m_notifiers.end()) continue;
        }
        ui::TraceNotify(msg);
        n->Notify(msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam, LPARAM lParam, bool async) {
    TNotifyUI msg;
    msg.sType = type ? type : L"";
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

CControlUI* CPaintManagerUI::GetFocus() const { Lock l(m_mutex); return m_pFocus; }
CControlUI* CPaintManagerUI::GetHotControl() const { Lock l(m_mutex); return m_pEventHover; }

void CPaintManagerUI::SetFocus(CControlUI* control) {
    CControlUI* old;
    {
        Lock l(m_mutex);
        if (control == m_pFocus) return;
        // A refused control leaves the present focus as it is. Null passes the test and just
        // clears the focus.
        if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) return;
        old = m_pFocus;
        // The focus is empty while the old control is told of its loss, so GetFocus gives null in
        // that handler unless the handler sets a new one.
        m_pFocus = nullptr;
    }
    if (old) {
        TEventUI ev;
        ev.Type = UIEVENT_KILLFOCUS;
        // The event names the control that is to gain the focus, or null; the notification after
        // it names the one that lost it.
        ev.pSender = control;
        old->DoEvent(ev);
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
    }
    if (control) {
        {
            Lock l(m_mutex);
            m_pFocus = control;
        }
        ui::TraceControl("focus", control);
        TEventUI ev;
        ev.Type = UIEVENT_SETFOCUS;
        ev.pSender = control;
        control->DoEvent(ev);
        SendNotify(control, DUI_MSGTYPE_SETFOCUS);
    }
}

// Returns true only for a timer that belongs to a control; for the rest, false lets the window go
// on with the message. The cases look up their control under the lock and send the event without
// it.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    lRes = 0;
    POINT pt{LoWord(lParam), HiWord(lParam)};
    TEventUI ev;
    ev.ptMouse = pt;
    ev.wParam = wParam;
    ev.lParam = lParam;
    switch (uMsg) {
    case WM_TIMER: {
        CControlUI* target = nullptr;
        UINT id = 0;
        {
            Lock l(m_mutex);
            for (const auto& t : m_timers) {
                // wParam is the id used with the window; the control gets back the id it chose
                // itself in SetTimer.
                if (t.windowId == static_cast<UINT_PTR>(wParam)) {
                    target = t.control;
                    id = t.id;
                }
            }
        }
        // No entry means the timer is one of the window's own or has been removed meanwhile.
        if (!target) return false;
        TEventUI ev;
        ev.Type = UIEVENT_TIMER;
        ev.pSender = target;
        ev.wParam = id;
        target->DoEvent(ev);
        lRes = 0;
        return true;
    }
    case WM_SIZE:
        SetClientSize(static_cast<int>(LoWord(lParam)), static_cast<int>(HiWord(lParam)));
        return false;
    case WM_MOUSEMOVE: {
        CControlUI* hover = FindControl(pt);
        CControlUI* oldHover;
        CControlUI* captured;
        {
            Lock l(m_mutex);
            oldHover = m_pEventHover;
            captured = m_pEventClick;
            // Stored before the events go out, so a handler that asks GetHotControl sees the new
            // control.
            m_pEventHover = hover;
        }
        if (hover != oldHover) {
            ui::TraceControl("hot", hover);
            if (oldHover) {
                ev.Type = UIEVENT_MOUSELEAVE;
                ev.pSender = oldHover;
                oldHover->DoEvent(ev);
            }
            if (hover) {
                ev.Type = UIEVENT_MOUSEENTER;
                ev.pSender = hover;
                hover->DoEvent(ev);
            }
        }
        // Moves go to the pressed control alone, even when the pointer has left it, so a drag can
        // run past its edge.
        if (captured) {
            ev.Type = UIEVENT_MOUSEMOVE;
            ev.pSender = captured;
            captured->DoEvent(ev);
        }
        return false;
    }
    case WM_MOUSELEAVE: {
        // The pointer left the window: nothing is hot any more.
        CControlUI* oldHover;
        {
            Lock l(m_mutex);
            oldHover = m_pEventHover;
            m_pEventHover = nullptr;
        }
        if (oldHover) {
            ui::TraceControl("hot", nullptr);
            ev.Type = UIEVENT_MOUSELEAVE;
            ev.pSender = oldHover;
            oldHover->DoEvent(ev);
        }
        return false;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        CControlUI* c = FindControl(pt);
        if (!c || c->GetManager() != this) return false;
        {
            Lock l(m_mutex);
            // Set before the focus changes: if a focus handler removes the control, ReapObjects
            // clears this pointer and the test below notices.
            m_pEventClick = c;
        }
        c->SetFocus();
        {
            Lock l(m_mutex);
            if (m_pEventClick != c) return false;   // the focus change removed it
        }
        ev.Type = uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK;
        ev.pSender = c;
        c->DoEvent(ev);
        return false;
    }
    case WM_LBUTTONUP: {
        CControlUI* c;
        {
            Lock l(m_mutex);
            c = m_pEventClick;
            // Cleared before the event, because this object may be gone afterwards. The release
            // goes to the control that was pressed, wherever the pointer is now; it can judge by
            // ptMouse whether that counts as a click, as the menu items do.
            m_pEventClick = nullptr;
        }
        if (!c) return false;
        ev.Type = UIEVENT_BUTTONUP;
        ev.pSender = c;
        c->DoEvent(ev);   // may end in a handler that destroys this window
        return false;
    }
    case WM_RBUTTONDOWN: {
        CControlUI* c = FindControl(pt);
        {
            Lock l(m_mutex);
            // Stored even when null, so the leftover of an earlier press is not used for the next
            // release.
            m_pEventRClick = c;
        }
        if (!c || c->GetManager() != this) return false;
        ev.Type = UIEVENT_RBUTTONDOWN;
        ev.pSender = c;
        c->DoEvent(ev);   // a list item under it takes the selection
        return false;
    }
    case WM_RBUTTONUP: {
        CControlUI* c;
        {
            Lock l(m_mutex);
            c = m_pEventRClick;
            m_pEventRClick = nullptr;
        }
        // Without a recorded press, the control under the pointer answers.
        if (!c) c = FindControl(pt);
        if (!c || c->GetManager() != this) return false;
        // A control whose menu attribute is "true" gets a notification with the pointer position
        // in lParam, and no context menu event.
        if (ui::ToLower(c->GetAttribute(L"menu").str()) == L"true") {
            SendNotify(c, DUI_MSGTYPE_MENU, 0, lParam);
            return false;
        }
        // Bubbles up to a list item, which reports "itemrclick".
        ev.Type = UIEVENT_CONTEXTMENU;
        ev.pSender = c;
        c->DoEvent(ev);
        return false;
    }
    case WM_MOUSEWHEEL: {
        // The wheel acts on what lies under the pointer, not on the control with the focus.
        CControlUI* c = FindControl(pt);
        if (!c) return false;
        ev.Type = UIEVENT_SCROLLWHEEL;
        ev.pSender = c;
        c->DoEvent(ev);
        return false;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        CControlUI* f = GetFocus();
        // Without a focused control a key has no target here.
        if (!f) return false;
        ev.Type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN : uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
        ev.chKey = static_cast<wchar_t>(wParam);
        ev.pSender = f;
        f->DoEvent(ev);
        return false;
    }
    default:
        return false;
    }
}

SIZE CPaintManagerUI::GetInitSize() const { Lock l(m_mutex); return m_initSize; }
void CPaintManagerUI::SetInitSize(int cx, int cy) {
    Lock l(m_mutex);
    m_initSize = SIZE{cx, cy};
    // The client size follows, so a layout can run before the first WM_SIZE.
    m_clientSize = m_initSize;
    m_bUpdateNeeded = true;
}
SIZE CPaintManagerUI::GetClientSize() const { Lock l(m_mutex); return m_clientSize; }
void CPaintManagerUI::SetClientSize(int cx, int cy) {
    Lock l(m_mutex);
    // An unchanged size costs no new layout.
    if (m_clientSize.cx == cx && m_clientSize.cy == cy) return;
    m_clientSize = SIZE{cx, cy};
    m_bUpdateNeeded = true;
}
RECT CPaintManagerUI::GetCaptionRect() const { Lock l(m_mutex); return m_caption; }
void CPaintManagerUI::SetCaptionRect(RECT rc) { Lock l(m_mutex); m_caption = rc; }
SIZE CPaintManagerUI::GetRoundCorner() const { Lock l(m_mutex); return m_roundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { Lock l(m_mutex); m_roundCorner = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { Lock l(m_mutex); return m_minInfo; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { Lock l(m_mutex); m_minInfo = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMaxInfo() const { Lock l(m_mutex); return m_maxInfo; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { Lock l(m_mutex); m_maxInfo = SIZE{cx, cy}; }
RECT CPaintManagerUI::GetSizeBox() const { Lock l(m_mutex); return m_sizeBox; }
void CPaintManagerUI::SetSizeBox(RECT rc) { Lock l(m_mutex); m_sizeBox = rc; }

void CPaintManagerUI::SetWindowAttribute(LPCTSTR pName, LPCTSTR pValue) {
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    Lock l(m_mutex);
    // Each attribute is kept as text for GetWindowAttribute, including names that no branch below
    // knows. Names are lowercased here and in the lookup, so their case does not matter.
    m_windowAttrs[name] = value;
    if (name == L"size") {
        SIZE s = ui::ParseSize(value);
        SetInitSize(static_cast<int>(s.cx), static_cast<int>(s.cy));
    } else if (name == L"caption") SetCaptionRect(ui::ParseRect(value));
    else if (name == L"roundcorner") {
        SIZE s = ui::ParseSize(value);
        SetRoundCorner(static_cast<int>(s.cx), static_cast<int>(s.cy));
    } else if (name == L"mininfo") {
        SIZE s = ui::ParseSize(value);
        SetMinInfo(static_cast<int>(s.cx), static_cast<int>(s.cy));
    } else if (name == L"maxinfo") {
        SIZE s = ui::ParseSize(value);
        SetMaxInfo(static_cast<int>(s.cx), static_cast<int>(s.cy));
    } else if (name == L"sizebox") SetSizeBox(ui::ParseRect(value));
}

CDuiString CPaintManagerUI::GetWindowAttribute(LPCTSTR name) const {
    Lock l(m_mutex);
    auto it = m_windowAttrs.find(ui::ToLower(name ? name : L""));
    return it == m_windowAttrs.end() ? CDuiString() : CDuiString(it->second);
}

int CPaintManagerUI::AddFont(int id, LPCTSTR fontName, int size, bool bold, bool underline, bool italic, bool isDefault) {
    Lock l(m_mutex);
    // Slots run from 0 to kFontSlots - 1, and adding to a used slot overwrites it.
    if (id < 0 || id >= kFontSlots) return -1;
    TFontInfoUI& f = m_fonts[id];
    f.sFontName = fontName ? fontName : L"";
    f.iSize = size;
    f.bBold = bold;
    f.bUnderline = underline;
    f.bItalic = italic;
    f.bInUse = true;
    ++f.buildCount;
    // While there is no default, the font being added becomes it even without the flag: adding 3
    // and then 5, both unflagged, leaves 3.
    if (isDefault || m_defaultFont < 0) m_defaultFont = id;
    return id;
}

TFontInfoUI* CPaintManagerUI::GetFontInfo(int id) {
    Lock l(m_mutex);
    if (id < 0 || id >= kFontSlots) return nullptr;
    // Also given for a slot that AddFont has not filled; bInUse tells the two apart.
    return &m_fonts[id];
}

bool CPaintManagerUI::RebuildFont(int id) {
    Lock l(m_mutex);
    if (id < 0 || id >= kFontSlots || !m_fonts[id].bInUse) return false;
    ++m_fonts[id].buildCount;
    ui::FontsChanged();   // the face may be a font added since the last paint
    Invalidate();
    return true;
}

int CPaintManagerUI::GetDefaultFontIndex() const { Lock l(m_mutex); return m_defaultFont; }

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR controlName, LPCTSTR attrList) {
    Lock l(m_mutex);
    m_defaultAttrs[ui::ToLower(controlName ? controlName : L"")] = attrList ? attrList : L"";
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(LPCTSTR controlName) const {
    Lock l(m_mutex);
    auto it = m_defaultAttrs.find(ui::ToLower(controlName ? controlName : L""));
    return it == m_defaultAttrs.end() ? CDuiString() : CDuiString(it->second);
}

void CPaintManagerUI::NeedUpdate() {
    Lock l(m_mutex);
    // Only a mark: the pass itself runs in EnsureLayout, so many changes before the next paint
    // cost one layout.
    m_bUpdateNeeded = true;
    RequestPaint();
}
bool CPaintManagerUI::IsUpdateNeeded() const { Lock l(m_mutex); return m_bUpdateNeeded; }

void CPaintManagerUI::EnsureLayout() {
    Lock l(m_mutex);
    // m_bInLayout stops a call made while SetPos is placing controls from starting a second pass
    // inside the first.
    if (!m_bUpdateNeeded || m_bInLayout || !m_pRoot) return;
    m_bInLayout = true;
    m_bUpdateNeeded = false;
    CControlUI* root = m_pRoot;
    if (root->IsFloat()) {
        // A floating root keeps its own place and size: at (10, 20) with 200 by 100 it gets {10,
        // 20, 210, 120}. Otherwise the root fills the client area.
        SIZE xy = root->GetFixedXY();
        root->SetPos(RECT{xy.cx, xy.cy, xy.cx + root->GetFixedWidth(), xy.cy + root->GetFixedHeight()}, false);
    } else {
        root->SetPos(RECT{0, 0, m_clientSize.cx, m_clientSize.cy}, false);
    }
    // If placing a control calls NeedUpdate, that mark is dropped here; kept, it would start one
    // more layout with each paint.
    m_bUpdateNeeded = false;
    m_bInLayout = false;
    ++m_layoutCount;
    Invalidate();
}

int CPaintManagerUI::LayoutCount() const { Lock l(m_mutex); return m_layoutCount; }
void CPaintManagerUI::Invalidate() {
    Lock l(m_mutex);
    Invalidate(RECT{0, 0, m_clientSize.cx, m_clientSize.cy});
}

namespace {
bool Overlaps(const RECT& a, const RECT& b) {
    // The comparison is strict: rectangles that only share an edge, such as {0,0,10,10} and
    // {10,0,20,10}, do not overlap and stay separate.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
RECT Union(const RECT& a, const RECT& b) {
    // An empty rectangle would stretch the result as well, so Invalidate drops those before they
    // get here.
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
} // namespace

void CPaintManagerUI::Invalidate(const RECT& rcIn) {
    Lock l(m_mutex);
    // Counts the calls, including those that the clipping below reduces to nothing.
    ++m_invalidateCount;
    RECT rc{std::max(0L, rcIn.left), std::max(0L, rcIn.top), std::min(m_clientSize.cx, rcIn.right),
            std::min(m_clientSize.cy, rcIn.bottom)};
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    // Overlapping rectangles merge; a long list becomes its bounding box, which
    // costs one larger paint instead of many small ones.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = m_invalid.begin(); it != m_invalid.end(); ++it) {
            if (Overlaps(*it, rc)) {
                // The grown rectangle may now overlap others, and the erase ends the iterator, so
                // the scan starts again. With {0,0,10,10} and {20,0,30,10} in the list,
                // {5,0,25,10} takes in both and leaves {0,0,30,10}.
                rc = Union(*it, rc);
                m_invalid.erase(it);
                merged = true;
                break;
            }
        }
    }
    m_invalid.push_back(rc);
    constexpr size_t kMaxRects = 16;
    // The seventeenth separate rectangle brings the list down to one.
    if (m_invalid.size() > kMaxRects) {
        RECT all = m_invalid.front();
        for (const auto& r : m_invalid) all = Union(all, r);
        m_invalid.assign(1, all);
    }
    RequestPaint();
}

bool CPaintManagerUI::HasInvalidRegion() const { Lock l(m_mutex); return !m_invalid.empty(); }

std::vector<RECT> CPaintManagerUI::TakeInvalidRegion() {
    Lock l(m_mutex);
    std::vector<RECT> out;
    // The swap leaves the list empty, so an area is handed out once and whoever takes it has to
    // paint it.
    out.swap(m_invalid);
    return out;
}

void CPaintManagerUI::SetPaintRequests(bool enabled) {
    Lock l(m_mutex);
    m_paintRequests = enabled;
    // Forgets an earlier request, so that switching on posts a new one if there is a window.
    m_paintRequested = false;
    if (enabled) RequestPaint();
}

// From here on a change may post again; the paint calls this before it takes the invalid region.
void CPaintManagerUI::PaintRequestDone() { Lock l(m_mutex); m_paintRequested = false; }

void CPaintManagerUI::RequestPaint() {
    // The caller holds m_mutex. One request at most is pending, however many changes come in, and
    // without a window nothing is posted.
    if (!m_paintRequests || m_paintRequested || !m_hWnd) return;
    m_paintRequested = true;
    ::PostMessage(m_hWnd, UIMSG_PAINT, 0, 0);
}
int CPaintManagerUI::InvalidateCount() const { Lock l(m_mutex); return m_invalidateCount; }
namespace {
// Window timer ids of controls, far from the windows' own ids.
constexpr UINT_PTR kControlTimerBase = 0x7F000000;
} // namespace

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapseMs) {
    Lock l(m_mutex);
    if (!control || !m_hWnd) return false;
    for (const auto& t : m_timers) {
        // The same control and id restart the timer under its present window id with the new
        // interval, so no second entry arises.
        if (t.control == control && t.id == id) return ::SetTimer(m_hWnd, t.windowId, elapseMs);
    }
    // The ids stay between 0x7F000000 and 0x7FFFFFFE: a counter of 5 gives 0x7F000005.
    const UINT_PTR windowId = kControlTimerBase + (m_nextTimerId++ % 0x00FFFFFF);
    if (!::SetTimer(m_hWnd, windowId, elapseMs)) return false;
    // Recorded only after the window's timer has started, so a failure leaves no entry for
    // HasTimer to report.
    m_timers.push_back(ControlTimer{control, id, windowId});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
    Lock l(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->control == control && it->id == id) {
            // The window's timer is stopped while the entry still holds its id.
            if (m_hWnd) ::KillTimer(m_hWnd, it->windowId);
            m_timers.erase(it);
            return true;
        }
    }
    return false;
}

bool CPaintManagerUI::HasTimer(CControlUI* control, UINT id) const {
    Lock l(m_mutex);
    for (const auto& t : m_timers) {
        if (t.control == control && t.id == id) return true;
    }
    return false;
}

// The painter is not owned here and must live as long as it is set; null turns Paint off.
void CPaintManagerUI::SetPainter(IPainter* painter) { Lock l(m_mutex); m_painter = painter; }

void CPaintManagerUI::Paint() {
    // The layout comes first, as the controls are painted where it puts them.
    EnsureLayout();
    Lock l(m_mutex);
    if (!m_painter || !m_pRoot) return;
    RECT all{0, 0, m_clientSize.cx, m_clientSize.cy};
    m_pRoot->DoPaint(*m_painter, all);
}

bool CPaintManagerUI::SendWindowInitOnce() {
    CControlUI* root;
    {
        Lock l(m_mutex);
        if (m_windowInitSent) return false;
        // Set before the notification goes out, so a handler that leads back here does not send it
        // a second time.
        m_windowInitSent = true;
        root = m_pRoot;
    }
    SendNotify(root, DUI_MSGTYPE_WINDOWINIT);
    return true;
}

bool CPaintManagerUI::WindowInitSent() const { Lock l(m_mutex); return m_windowInitSent; }
