/*
 * Turns skin attribute text into numbers, rectangles, colours and image descriptions, and keeps
 * the state that a control has in common with its derived classes. Attribute text enters through
 * ApplyAttributeList, which splits it into pairs for SetAttribute; that stores the raw text and
 * calls the matching typed setter. Setters change fields under Mutex(), then call Invalidate when
 * only the look changed, or NeedUpdate or NeedParentUpdate when positions may change. Layout
 * answers through SetPos, which stores the rectangle and clears the pending mark. Focus, repaint,
 * layout and notifications go through the manager, so a control without one still keeps its state
 * but reaches nobody.
 */
#include "ui/ControlUI.h"

#include "ui/UiTrace.h"

#include "ui/PaintManagerUI.h"

#include <algorithm>
#include <cwctype>

namespace ui {

// Changes only A to Z, whatever the locale, so attribute names compare the same on every system;
// other letters pass through unchanged.
std::wstring ToLower(std::wstring s) {
    for (auto& c : s) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return s;
}

// Only "true", in any letter case, counts as true. "1", "yes" and text with a blank around it give
// false.
bool ParseBool(const std::wstring& value) { return ToLower(value) == L"true"; }

// Reads an optional sign and the digits after it, and stops at the first other character: " -12px"
// gives -12. Text without leading digits gives 0, so callers can't tell a bad number from a real
// zero.
long ParseLong(const std::wstring& value) {
    size_t i = 0;
    while (i < value.size() && (value[i] == L' ' || value[i] == L'\t')) ++i;
    bool neg = false;
    if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) neg = value[i++] == L'-';
    long v = 0;
    while (i < value.size() && value[i] >= L'0' && value[i] <= L'9') {
        // Once v has nine digits, further ones are consumed but ignored, so v stays at or below
        // 999999999 and can't overflow a 32-bit long. "12345678901" gives 123456789.
        if (v < 100000000) v = v * 10 + (value[i] - L'0');
        ++i;
    }
    return neg ? -v : v;
}

// Splits at commas and never returns an empty list. A missing number counts as 0, so "1,,3" gives
// 1, 0, 3.
static std::vector<long> ParseNumbers(const std::wstring& value) {
    std::vector<long> out;
    size_t start = 0;
    // The test is <= so that a trailing comma still yields a last, empty part: with "5," start
    // becomes 2, the size of the text, and the result is 5, 0.
    while (start <= value.size()) {
        size_t comma = value.find(L',', start);
        std::wstring part = value.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        out.push_back(ParseLong(part));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return out;
}

RECT ParseRect(const std::wstring& value) {
    auto n = ParseNumbers(value);
    // Pads short input with zeros and drops extra numbers, so the four reads below stay in range.
    // "4,6" gives left 4, top 6, right 0, bottom 0. The order of the edges isn't checked here.
    n.resize(4, 0);
    RECT rc;
    rc.left = n[0];
    rc.top = n[1];
    rc.right = n[2];
    rc.bottom = n[3];
    return rc;
}

SIZE ParseSize(const std::wstring& value) {
    auto n = ParseNumbers(value);
    n.resize(2, 0);
    SIZE sz;
    sz.cx = n[0];
    sz.cy = n[1];
    return sz;
}

// Accepts "#" or "0x" before hex digits, and plain decimal otherwise. Reading stops at the first
// character that isn't a digit of the base, and text without digits gives 0. No high byte is
// filled in: "#FFFFFF" gives 0x00FFFFFF.
DWORD ParseColor(const std::wstring& value) {
    std::wstring v = value;
    while (!v.empty() && v.front() == L' ') v.erase(v.begin());
    int base = 10;
    if (!v.empty() && v[0] == L'#') {
        v.erase(0, 1);
        base = 16;
    } else if (v.size() > 1 && v[0] == L'0' && (v[1] == L'x' || v[1] == L'X')) {
        v.erase(0, 2);
        base = 16;
    }
    std::uint64_t out = 0;
    for (wchar_t c : v) {
        int d;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else break;
        // The mask keeps the low 32 bits after each digit, so overlong input loses its leading
        // digits instead of overflowing: "#1FF000000" ends as 0xFF000000.
        out = (out * static_cast<unsigned>(base) + static_cast<unsigned>(d)) & 0xFFFFFFFFull;
    }
    return static_cast<DWORD>(out);
}

ImageInfo ParseImageText(const std::wstring& text) {
    ImageInfo info;
    // Without an equals sign the whole text is the file name, and the other fields keep their
    // defaults.
    if (text.find(L'=') == std::wstring::npos) {
        info.file = text;
        return info;
    }
    // key='value' pairs separated by blanks.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == L' ') ++i;
        size_t eq = text.find(L'=', i);
        // Each break in this loop ends parsing at the first malformed pair but keeps the pairs
        // already read. Keys outside the chain below are skipped without ending the loop.
        if (eq == std::wstring::npos) break;
        std::wstring key = ToLower(text.substr(i, eq - i));
        size_t q = eq + 1;
        // The quote must follow the equals sign directly. Either kind works, and the value runs to
        // the next quote of the same kind, so one kind may appear inside the other.
        if (q >= text.size() || (text[q] != L'\'' && text[q] != L'"')) break;
        wchar_t quote = text[q];
        size_t end = text.find(quote, q + 1);
        if (end == std::wstring::npos) break;
        std::wstring val = text.substr(q + 1, end - q - 1);
        if (key == L"file") info.file = val;
        else if (key == L"source") {
            info.source = ParseRect(val);
            info.hasSource = true;
        } else if (key == L"corner") info.corner = ParseRect(val);
        else if (key == L"dest") {
            info.dest = ParseRect(val);
            info.hasDest = true;
        } else if (key == L"fade") info.fade = static_cast<int>(std::clamp(ParseLong(val), 0L, 255L));
        i = end + 1;
    }
    return info;
}

} // namespace ui

namespace {
// One mutex shared by all controls that have no manager. It is recursive because setters hold it
// while calling other methods that lock again, such as SetText calling Invalidate.
std::recursive_mutex& DetachedMutex() {
    static std::recursive_mutex m;
    return m;
}
} // namespace

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // Derived destructors have already run here, so the manager gets a pointer to what is now only
    // the base part; virtual calls on it would reach the versions of this class.
    if (auto* pm = GetManager()) pm->ReapObjects(this);
}

// The manager decides which mutex guards the control, so controls of one manager share a lock. The
// pointer is read with load() because no lock can be held before it is known which one to take.
std::recursive_mutex& CControlUI::Mutex() const {
    CPaintManagerUI* pm = m_pManager.load();
    return pm ? pm->Mutex() : DetachedMutex();
}

CDuiString CControlUI::GetName() const { Lock l(Mutex()); return m_sName; }
void CControlUI::SetName(LPCTSTR name) { Lock l(Mutex()); m_sName = name; }
LPCTSTR CControlUI::GetClass() const { return L"ControlUI"; }

void* CControlUI::GetInterface(LPCTSTR name) {
    // The name is tested first because building a string view from null is undefined. The
    // comparison is exact and case-sensitive; derived classes override this to answer to further
    // names.
    if (name && std::wstring_view(name) == L"Control") return this;
    return nullptr;
}

// Only stores the two links; putting the control into a child list is the container's work. A null
// manager detaches the control, and then no update is requested even when init is true.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    m_pManager = manager;
    m_pParent = parent;
    if (init && manager) NeedUpdate();
}

CDuiString CControlUI::GetText() const { Lock l(Mutex()); return m_sText; }
void CControlUI::SetText(LPCTSTR text) {
    Lock l(Mutex());
    // Equal text returns early and costs no repaint. A real change repaints but asks for no new
    // layout.
    if (m_sText == text) return;
    m_sText = text;
    Invalidate();
}
CDuiString CControlUI::GetSkinText() const { Lock l(Mutex()); return m_sSkinText; }
bool CControlUI::IsResourceText() const { Lock l(Mutex()); return m_bResourceText; }
void CControlUI::SetResourceText(bool resource) { Lock l(Mutex()); m_bResourceText = resource; }
CDuiString CControlUI::GetToolTip() const { Lock l(Mutex()); return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR text) { Lock l(Mutex()); m_sToolTip = text; }

bool CControlUI::IsVisible() const { Lock l(Mutex()); return m_bVisible && m_bInternVisible; }
bool CControlUI::IsOwnVisible() const { Lock l(Mutex()); return m_bVisible; }

void CControlUI::SetVisible(bool visible) {
    Lock l(Mutex());
    if (m_bVisible == visible) return;
    // A control is visible only when its own flag and the one inherited from its container are
    // both set. The old combined state is taken before the change, so that showing a control
    // inside a hidden container, where the result stays false, causes no layout.
    bool wasVisible = IsVisible();
    m_bVisible = visible;
    if (GetManager() && !m_sName.IsEmpty()) ui::TraceControl(visible ? "shown" : "hidden", this);
    // A hidden control must not keep the keyboard focus. m_bFocused itself is cleared when the
    // kill-focus event reaches DoEvent.
    if (m_bFocused && !visible) {
        if (auto* pm = GetManager()) pm->SetFocus(nullptr);
    }
    if (IsVisible() != wasVisible) NeedParentUpdate();
}

// Called by the container to pass its own visibility down. It leaves m_bVisible alone, so a child
// hidden on its own account stays hidden when the container is shown again. No layout is requested
// here.
void CControlUI::SetInternVisible(bool visible) {
    Lock l(Mutex());
    m_bInternVisible = visible;
    if (!visible && m_bFocused) {
        if (auto* pm = GetManager()) pm->SetFocus(nullptr);
    }
}

bool CControlUI::IsEnabled() const { Lock l(Mutex()); return m_bEnabled; }
void CControlUI::SetEnabled(bool enabled) {
    Lock l(Mutex());
    if (m_bEnabled == enabled) return;
    m_bEnabled = enabled;
    Invalidate();
}
bool CControlUI::IsMouseEnabled() const { Lock l(Mutex()); return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool enabled) { Lock l(Mutex()); m_bMouseEnabled = enabled; }
bool CControlUI::IsFocused() const { Lock l(Mutex()); return m_bFocused; }
void CControlUI::SetFocus() {
    // Only asks the manager; the focused flag changes when DoEvent receives the focus event.
    // Without a manager nothing happens.
    if (auto* pm = GetManager()) pm->SetFocus(this);
}
bool CControlUI::IsFloat() const { Lock l(Mutex()); return m_bFloat; }
void CControlUI::SetFloat(bool isFloat) {
    Lock l(Mutex());
    if (m_bFloat == isFloat) return;
    m_bFloat = isFloat;
    NeedParentUpdate();
}

RECT CControlUI::GetPos() const {
    // Done before the rectangle is read, so that pending layout can settle first. Code in this
    // class that must not start a layout, such as Invalidate, reads m_rcItem directly.
    if (auto* pm = GetManager()) pm->EnsureLayout();
    Lock l(Mutex());
    return m_rcItem;
}

void CControlUI::SetPos(RECT rc, bool needInvalidate) {
    Lock l(Mutex());
    // An inverted rectangle collapses onto its left or top edge, so width and height are never
    // negative: left 10 and right 5 become 10 and 10.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    if (needInvalidate) Invalidate();   // where it was
    m_rcItem = rc;
    // Being placed is what completes an update request; NeedUpdate sets this mark.
    m_bUpdateNeeded = false;
    if (needInvalidate) Invalidate();
}

// Shifts the rectangle without changing its size. Unlike SetPos it leaves m_bUpdateNeeded as it
// is, so a requested layout stays pending.
void CControlUI::Move(SIZE offset, bool needInvalidate) {
    Lock l(Mutex());
    m_rcItem.left += offset.cx;
    m_rcItem.right += offset.cx;
    m_rcItem.top += offset.cy;
    m_rcItem.bottom += offset.cy;
    if (needInvalidate) Invalidate();
}

SIZE CControlUI::GetFixedXY() const { Lock l(Mutex()); return m_cXY; }
void CControlUI::SetFixedXY(SIZE xy) {
    Lock l(Mutex());
    m_cXY = xy;
    NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const { Lock l(Mutex()); return static_cast<int>(m_cxyFixed.cx); }
void CControlUI::SetFixedWidth(int cx) {
    Lock l(Mutex());
    // A negative width is ignored and leaves both the old value and the layout untouched.
    if (cx < 0) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { Lock l(Mutex()); return static_cast<int>(m_cxyFixed.cy); }
void CControlUI::SetFixedHeight(int cy) {
    Lock l(Mutex());
    if (cy < 0) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { Lock l(Mutex()); return static_cast<int>(m_cxyMin.cx); }
// This and the three setters like it keep the old limit when given a negative value, yet still
// request a layout.
void CControlUI::SetMinWidth(int cx) { Lock l(Mutex()); if (cx >= 0) m_cxyMin.cx = cx; NeedParentUpdate(); }
int CControlUI::GetMaxWidth() const { Lock l(Mutex()); return static_cast<int>(m_cxyMax.cx); }
void CControlUI::SetMaxWidth(int cx) { Lock l(Mutex()); if (cx >= 0) m_cxyMax.cx = cx; NeedParentUpdate(); }
int CControlUI::GetMinHeight() const { Lock l(Mutex()); return static_cast<int>(m_cxyMin.cy); }
void CControlUI::SetMinHeight(int cy) { Lock l(Mutex()); if (cy >= 0) m_cxyMin.cy = cy; NeedParentUpdate(); }
int CControlUI::GetMaxHeight() const { Lock l(Mutex()); return static_cast<int>(m_cxyMax.cy); }
void CControlUI::SetMaxHeight(int cy) { Lock l(Mutex()); if (cy >= 0) m_cxyMax.cy = cy; NeedParentUpdate(); }
RECT CControlUI::GetPadding() const { Lock l(Mutex()); return m_rcPadding; }
void CControlUI::SetPadding(RECT rc) { Lock l(Mutex()); m_rcPadding = rc; NeedParentUpdate(); }
// Goes through GetPos, so asking for a width or height can also bring pending layout up to date.
int CControlUI::GetWidth() const { RECT r = GetPos(); return static_cast<int>(r.right - r.left); }
int CControlUI::GetHeight() const { RECT r = GetPos(); return static_cast<int>(r.bottom - r.top); }
// The base answer is the fixed size, whatever space is offered.
SIZE CControlUI::EstimateSize(SIZE) { Lock l(Mutex()); return m_cxyFixed; }

DWORD CControlUI::GetBkColor() const { Lock l(Mutex()); return m_dwBkColor; }
void CControlUI::SetBkColor(DWORD color) { Lock l(Mutex()); m_dwBkColor = color; Invalidate(); }
DWORD CControlUI::GetTextColor() const { Lock l(Mutex()); return m_dwTextColor; }
void CControlUI::SetTextColor(DWORD color) { Lock l(Mutex()); m_dwTextColor = color; Invalidate(); }
CDuiString CControlUI::GetBkImage() const { return GetImage(L"bkimage"); }
void CControlUI::SetBkImage(LPCTSTR image) { SetImage(L"bkimage", image); }
int CControlUI::GetFont() const { Lock l(Mutex()); return m_iFont; }
void CControlUI::SetFont(int index) { Lock l(Mutex()); m_iFont = index; Invalidate(); }

CDuiString CControlUI::GetImage(LPCTSTR attribute) const { return GetAttribute(attribute); }
void CControlUI::SetImage(LPCTSTR attribute, LPCTSTR value) {
    Lock l(Mutex());
    // Images live in the same map as the skin attributes, under the lowercase name, so GetImage
    // finds them whether they came from the skin or from code.
    m_attributes[ui::ToLower(attribute ? attribute : L"")] = value ? value : L"";
    Invalidate();
}

// Returns the text last stored under that name, or an empty string. Typed setters don't write it
// back: after width="100" and then SetFixedWidth(50), this still gives "100".
CDuiString CControlUI::GetAttribute(LPCTSTR name) const {
    Lock l(Mutex());
    auto it = m_attributes.find(ui::ToLower(name ? name : L""));
    return it == m_attributes.end() ? CDuiString() : CDuiString(it->second);
}

CDuiString CControlUI::GetUserData() const { Lock l(Mutex()); return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR text) { Lock l(Mutex()); m_sUserData = text; }
UINT_PTR CControlUI::GetTag() const { Lock l(Mutex()); return m_pTag; }
void CControlUI::SetTag(UINT_PTR tag) { Lock l(Mutex()); m_pTag = tag; }

void CControlUI::SetAttribute(LPCTSTR pName, LPCTSTR pValue) {
    Lock l(Mutex());
    const std::wstring name = ui::ToLower(pName ? pName : L"");
    const std::wstring value = pValue ? pValue : L"";
    // Stored before the name is examined, so names that match no branch below can still be read
    // with GetAttribute.
    m_attributes[name] = value;
    if (name == L"pos") {
        RECT rc = ui::ParseRect(value);
        // The numbers are edges, not a size: "10,20,110,50" gives position 10,20, width 100 and
        // height 30. Inverted edges give size 0, since the setters would ignore a negative one.
        SetFixedXY(SIZE{rc.left, rc.top});
        SetFixedWidth(static_cast<int>(std::max(0L, rc.right - rc.left)));
        SetFixedHeight(static_cast<int>(std::max(0L, rc.bottom - rc.top)));
        // Until the next layout pass the control sits where it was asked to,
        // relative to its parent.
        RECT base{};
        if (auto* p = GetParent()) {
            Lock pl(p->Mutex());
            base = p->m_rcItem;
        }
        // With the parent's corner at 5,5, "10,20,110,50" becomes 15,25,115,55. The parent's
        // stored rectangle is used as it stands, without GetPos, so reading an attribute doesn't
        // start a layout.
        RECT abs{base.left + rc.left, base.top + rc.top, base.left + rc.right, base.top + rc.bottom};
        if (abs.right < abs.left) abs.right = abs.left;
        if (abs.bottom < abs.top) abs.bottom = abs.top;
        m_rcItem = abs;
    } else if (name == L"padding") SetPadding(ui::ParseRect(value));
    else if (name == L"bkcolor" || name == L"bkcolor1") SetBkColor(ui::ParseColor(value));
    else if (name == L"textcolor") SetTextColor(ui::ParseColor(value));
    else if (name == L"width") SetFixedWidth(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"height") SetFixedHeight(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"minwidth") SetMinWidth(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"minheight") SetMinHeight(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"maxwidth") SetMaxWidth(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"maxheight") SetMaxHeight(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"name") SetName(value.c_str());
    else if (name == L"text") {
        // The skin's own text is kept apart, so GetSkinText still returns it after SetText has
        // replaced the displayed text.
        m_sSkinText = value;
        m_bSkinTextSet = true;
        SetText(value.c_str());
    } else if (name == L"tooltip") SetToolTip(value.c_str());
    else if (name == L"userdata") SetUserData(value.c_str());
    else if (name == L"tag") SetTag(static_cast<UINT_PTR>(ui::ParseLong(value)));
    else if (name == L"enabled") SetEnabled(ui::ParseBool(value));
    else if (name == L"mouse") SetMouseEnabled(ui::ParseBool(value));
    else if (name == L"visible") SetVisible(ui::ParseBool(value));
    else if (name == L"float") SetFloat(ui::ParseBool(value));
    else if (name == L"font") SetFont(static_cast<int>(ui::ParseLong(value)));
    else if (name == L"resourcetext") SetResourceText(ui::ParseBool(value));
    else if (name == L"bkimage") Invalidate();
}

// Applies pairs such as width="50" height="20" from left to right, so a later duplicate wins.
// Values need double quotes and can't contain one, as there is no escape. The first malformed pair
// ends the work, and pairs applied before it stay in force.
void CControlUI::ApplyAttributeList(LPCTSTR list) {
    std::wstring s = list ? list : L"";
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == L' ' || s[i] == L'\t' || s[i] == L'\r' || s[i] == L'\n')) ++i;
        size_t eq = s.find(L'=', i);
        if (eq == std::wstring::npos) return;
        std::wstring name = s.substr(i, eq - i);
        while (!name.empty() && name.back() == L' ') name.pop_back();
        size_t q = eq + 1;
        while (q < s.size() && s[q] == L' ') ++q;
        if (q >= s.size() || s[q] != L'"') return;
        size_t end = s.find(L'"', q + 1);
        if (end == std::wstring::npos) return;
        SetAttribute(name.c_str(), s.substr(q + 1, end - q - 1).c_str());
        i = end + 1;
    }
}

void CControlUI::Invalidate() {
    Lock l(Mutex());
    // Counted even without a manager, so the count records requests, not actual repaints.
    ++m_invalidateCount;
    if (auto* pm = GetManager()) pm->Invalidate(m_rcItem);
}

// Marks this control as needing layout, requests a repaint and tells the manager. The mark stays
// until SetPos runs.
void CControlUI::NeedUpdate() {
    Lock l(Mutex());
    m_bUpdateNeeded = true;
    Invalidate();
    if (auto* pm = GetManager()) pm->NeedUpdate();
}

// Size, padding, visibility and floating affect how the container arranges its children, so the
// container is the one to lay out again. A control without a parent marks itself instead.
void CControlUI::NeedParentUpdate() {
    if (auto* p = GetParent()) {
        p->NeedUpdate();
        p->Invalidate();
    } else {
        NeedUpdate();
    }
}

bool CControlUI::IsUpdateNeeded() const { Lock l(Mutex()); return m_bUpdateNeeded; }
int CControlUI::InvalidateCount() const { Lock l(Mutex()); return m_invalidateCount; }

// The base version has no effect of its own; it only reports whether the control may be activated
// now.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// Focus and hover events end here, because they concern just this control. Other events climb from
// parent to parent until an override handles them or a control without a parent drops them. The
// lock is taken per case, so this method doesn't hold it while the parent runs.
void CControlUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_SETFOCUS: { Lock l(Mutex()); m_bFocused = true; Invalidate(); return; }
    case UIEVENT_KILLFOCUS: { Lock l(Mutex()); m_bFocused = false; Invalidate(); return; }
    case UIEVENT_MOUSEENTER: { Lock l(Mutex()); m_bHot = true; Invalidate(); return; }
    case UIEVENT_MOUSELEAVE: { Lock l(Mutex()); m_bHot = false; Invalidate(); return; }
    default: break;
    }
    // Controls without an own meaning for the event let their container have it.
    if (auto* p = GetParent()) p->DoEvent(event);
}

void CControlUI::DoPaint(IPainter& painter, const RECT& paint) {
    if (!IsVisible()) return;
    painter.PaintControl(*this, paint);
}

// Each flag adds a condition, and failing one returns null without calling proc. With
// UIFIND_HITTEST, data must point to a POINT, and proc receives the same pointer.
CControlUI* CControlUI::FindControl(FindControlProc proc, void* data, UINT flags) {
    {
        Lock l(Mutex());
        if ((flags & UIFIND_VISIBLE) && !(m_bVisible && m_bInternVisible)) return nullptr;
        if ((flags & UIFIND_ENABLED) && !m_bEnabled) return nullptr;
        if ((flags & UIFIND_HITTEST) && (!m_bMouseEnabled || !m_rcItem.Contains(*static_cast<POINT*>(data)))) return nullptr;
    }
    // Called after the lock's block has ended, so this method holds no lock while the caller's
    // function runs. Its return value is the result of the search.
    return proc(this, data);
}

bool CControlUI::IsHot() const { Lock l(Mutex()); return m_bHot; }
bool CControlUI::IsPushed() const { Lock l(Mutex()); return m_bPushed; }

void CControlUI::SendNotify(LPCTSTR type, WPARAM wParam, LPARAM lParam) {
    // Without a manager the notification is dropped.
    if (auto* pm = GetManager()) pm->SendNotify(this, type, wParam, lParam);
}
