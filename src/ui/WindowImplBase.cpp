/*
 * Connects platform window messages to window objects and, for skinned windows, to the paint
 * manager that holds the control tree. Messages enter at HandleWindowMessage, which keeps m_hWnd
 * in step with the window and calls the virtual HandleMessage. WindowImplBase offers them to its
 * hooks and the paint manager, and what is left falls to the CWindowWnd defaults. After
 * WM_NCDESTROY, OnFinalMessage may delete the object, so code that can destroy the window relies
 * on locals afterwards.
 */
#include "ui/WindowImplBase.h"

#include "ui/ResourceManager.h"

#include <algorithm>
#include <array>

// ---- CWindowWnd ------------------------------------------------------------

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    // An object deleted while its window lives takes the window with it.
    if (HWND h = m_hWnd) {
        m_hWnd = nullptr;
        // Detach before destroying: derived parts of the object are already gone here, so messages
        // sent by DestroyWindow must not reach it.
        DetachWindowHandler(h);
        ::DestroyWindow(h);
    }
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc) {
    return Create(parent, name, style, exStyle, static_cast<int>(rc.left), static_cast<int>(rc.top),
                  static_cast<int>(rc.Width()), static_cast<int>(rc.Height()));
}

HWND CWindowWnd::CreateDuiWindow(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle) {
    return Create(parent, name, style, exStyle);
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
    // One object holds one window at a time. WM_NCDESTROY clears m_hWnd, so a surviving object can
    // be created again, which is why the modal state and failure flag are reset below.
    if (m_hWnd) return nullptr;
    m_style = style;
    m_exStyle = exStyle;
    m_modal.reset();
    m_createFailed = false;
    HWND h = CreatePlatformWindow(this, GetWindowClassName(), name ? name : L"", parent);
    if (!h) return nullptr;
    if (m_createFailed) {
        // WM_CREATE refused the window. Destroying it runs OnFinalMessage, which
        // may delete this object: nothing of it is touched afterwards.
        ::DestroyWindow(h);
        return nullptr;
    }
    RECT rc{};
    GetWindowRect(h, &rc);
    // CW_USEDEFAULT keeps what the window has now, including a size OnCreate took from the skin,
    // while an explicit value replaces it. On a 990x690 window, cx 600 with a default cy gives
    // 600x690.
    long nx = x == CW_USEDEFAULT ? rc.left : x;
    long ny = y == CW_USEDEFAULT ? rc.top : y;
    long ncx = cx == CW_USEDEFAULT ? rc.Width() : cx;
    long ncy = cy == CW_USEDEFAULT ? rc.Height() : cy;
    if (nx != rc.left || ny != rc.top || ncx != rc.Width() || ncy != rc.Height()) {
        MoveWindow(h, nx, ny, ncx, ncy);
        ::SendMessage(h, WM_SIZE, 0, MakeLParam(ncx, ncy));
    }
    if (exStyle & WS_EX_TOPMOST) SetWindowTopmost(h, true);
    if (style & WS_VISIBLE) ::ShowWindow(h, SW_SHOW);
    if (style & WS_DISABLED) EnableWindow(h, false);
    return h;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!m_hWnd) return;
    ::ShowWindow(m_hWnd, show ? SW_SHOW : SW_HIDE);
    if (show && takeFocus) SetForegroundWindow(m_hWnd);
}

UINT CWindowWnd::ShowModal() {
    if (!m_hWnd) return static_cast<UINT>(-1);
    // WM_CLOSE writes the code through m_modal, and the object may be deleted before the code is
    // read here. The local pointer keeps the state alive until then.
    auto state = std::make_shared<ModalState>();
    m_modal = state;
    HWND hwnd = m_hWnd;
    HWND owner = GetOwnerWindow(hwnd);
    // An owner that was disabled before, for example by another modal window, stays disabled after
    // the loop.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (owner) EnableWindow(owner, false);
    ::ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    RunModalLoop(hwnd);
    // `this` may be gone here: only locals from now on.
    if (owner && ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, true);
        SetForegroundWindow(owner);
    }
    return state->code;
}

void CWindowWnd::Close(UINT ret) {
    if (!m_hWnd) return;
    ::PostMessage(m_hWnd, WM_CLOSE, static_cast<WPARAM>(ret), 0);
}

void CWindowWnd::CenterWindow() {
    if (!m_hWnd) return;
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    const RECT work = GetWorkArea();
    RECT area = work;
    HWND owner = GetOwnerWindow(m_hWnd);
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    long x = area.left + (area.Width() - rc.Width()) / 2;
    long y = area.top + (area.Height() - rc.Height()) / 2;
    // Keep the window on the screen.
    x = std::max(work.left, std::min(x, work.right - rc.Width()));
    // The left and top limits are applied last, so a window larger than the work area keeps its
    // top left corner visible. Height 1200 centred on a work area from 0 to 1080 starts as y =
    // -60; min with -120 gives -120, and max with 0 gives 0.
    y = std::max(work.top, std::min(y, work.bottom - rc.Height()));
    MoveWindow(m_hWnd, x, y, rc.Width(), rc.Height());
}

void CWindowWnd::ResizeClient(int cx, int cy) {
    if (!m_hWnd) return;
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    // A negative argument keeps that side as it is. The WM_SIZE sent below carries both sides, so
    // OnSize hands the paint manager the complete size.
    long w = cx < 0 ? rc.Width() : cx;
    long h = cy < 0 ? rc.Height() : cy;
    MoveWindow(m_hWnd, rc.left, rc.top, w, h);
    ::SendMessage(m_hWnd, WM_SIZE, 0, MakeLParam(w, h));
}

// Only stores the id. OnCreate passes it on when it attaches the native window, so InitWindow is
// the last place to set it for that.
void CWindowWnd::SetIcon(UINT resourceId) { m_iconId = resourceId; }
void CWindowWnd::SetWindowText(LPCTSTR title) {
    if (m_hWnd) SetWindowTitle(m_hWnd, title ? title : L"");
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hWnd, uMsg, wParam, lParam); }
LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, uMsg, wParam, lParam) ? 1 : 0; }

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM) {
    // The default handling of the window system.
    switch (uMsg) {
    case WM_CLOSE:
        // Stored before DestroyWindow, because the object and m_modal may be gone after it.
        // SC_CLOSE posts WM_CLOSE with 0, so a modal window closed that way returns 0.
        if (m_modal) m_modal->code = static_cast<UINT>(wParam);
        ::DestroyWindow(m_hWnd);   // may delete this through OnFinalMessage
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_MINIMIZE) ::ShowWindow(m_hWnd, SW_MINIMIZE);
        else if (wParam == SC_RESTORE) ::ShowWindow(m_hWnd, SW_RESTORE);
        else if (wParam == SC_CLOSE) ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}

void CWindowWnd::OnFinalMessage(HWND) {}

LRESULT CWindowWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The handle is taken from the first message, so m_hWnd is already valid inside WM_CREATE,
    // before Create returns. WM_NCDESTROY is left out so that a dying window is not taken up
    // again.
    if (!m_hWnd && msg != WM_NCDESTROY) m_hWnd = hwnd;
    if (msg == WM_NCDESTROY) {
        LRESULT r = HandleMessage(msg, wParam, lParam);
        // Cleared before OnFinalMessage, so a destructor run from there finds no window to destroy
        // a second time. After that call only the local r is used.
        m_hWnd = nullptr;
        OnFinalMessage(hwnd);
        return r;
    }
    LRESULT r = HandleMessage(msg, wParam, lParam);
    // The object may be gone when HandleMessage returns, for example after WM_CLOSE. Testing msg
    // first keeps the member write to WM_CREATE.
    if (msg == WM_CREATE && r == -1) m_createFailed = true;
    return r;
}

// ---- WindowImplBase --------------------------------------------------------

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() { CResourceManager::GetInstance()->ResetTextQueryInterface(this); }

void WindowImplBase::OnFinalMessage(HWND) {
    m_pm.RemoveNotifier(this);
}

void WindowImplBase::Notify(TNotifyUI&) {}
void WindowImplBase::OnClick(TNotifyUI&) {}
CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }
LPCTSTR WindowImplBase::QueryControlText(LPCTSTR) { return nullptr; }
LRESULT WindowImplBase::MessageHandler(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// With bHandled left false, HandleMessage goes on to its own handling. An override that sets it
// true ends the message there, so doing that for WM_CREATE skips OnCreate and no skin is loaded.
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

// The order matters: the paint manager gets its window before the builder uses it, InitWindow runs
// with the tree attached and the skin's size applied, and the native window comes after InitWindow
// so that an icon set there is used.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = true;
    m_pm.Init(m_hWnd, GetWindowClassName());
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), nullptr, this, &m_pm);
    // The -1 makes HandleWindowMessage set m_createFailed, on which Create destroys the window and
    // returns null.
    if (!root) return -1;   // no skin, no window
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    SIZE sz = m_pm.GetInitSize();
    if (sz.cx > 0 && sz.cy > 0) {
        RECT rc{};
        GetWindowRect(m_hWnd, &rc);
        MoveWindow(m_hWnd, rc.left, rc.top, sz.cx, sz.cy);
        m_pm.SetClientSize(static_cast<int>(sz.cx), static_cast<int>(sz.cy));
    }
    InitWindow();
    m_native = ui::NativeWindow::Attach(m_hWnd, m_pm, ui::NativeKindFor(GetWindowClassName(), GetOwnerWindow(m_hWnd)),
                                        m_iconId);
    ::PostMessage(m_hWnd, UIMSG_WINDOWINIT, 0, 0);
    return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool& bHandled) {
    bHandled = true;
    // The skin's size box: borders of that width resize the window.
    const RECT box = m_pm.GetSizeBox();
    if (box.left <= 0 && box.top <= 0 && box.right <= 0 && box.bottom <= 0) return HTCLIENT;
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    const long x = LoWord(lParam) - window.left, y = HiWord(lParam) - window.top;
    // x and y are relative to the window's corner. With a width of 400 and a box of 4 on each
    // side, x from 0 to 3 is the left border and 396 to 399 the right. Top and bottom are tested
    // first so that corners resize both ways.
    const bool left = x < box.left, right = x >= window.Width() - box.right;
    const bool top = y < box.top, bottom = y >= window.Height() - box.bottom;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    return HTCLIENT;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, bool& bHandled) {
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM lParam, bool& bHandled) {
    m_pm.SetClientSize(static_cast<int>(LoWord(lParam)), static_cast<int>(HiWord(lParam)));
    bHandled = false;
    return 0;
}

// Compares the exact class name, so a control whose GetClass returns a name of its own is not
// counted, even if it derives from a listed class. Null gives false.
bool WindowImplBase::IsInStaticControl(CControlUI* control) {
    if (!control) return false;
    static const std::array<std::wstring_view, 10> kStatic = {
        L"ControlUI", L"TextUI", L"LabelUI", L"ContainerUI", L"HorizontalLayoutUI",
        L"VerticalLayoutUI", L"TabLayoutUI", L"AnimationTabLayoutUI", L"ProgressUI", L"GifAnimUI"};
    std::wstring_view cls = control->GetClass();
    return std::find(kStatic.begin(), kStatic.end(), cls) != kStatic.end();
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    bool bHandled = false;
    LRESULT lRes = 0;
    // Timers the layer set for its controls (animations) are its own.
    if (uMsg == WM_TIMER && m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
    // Comes before the switch so that a derived window can replace any handling below. The On...
    // hooks come next; one that leaves bHandled false lets the message go on to the second switch
    // and the base class.
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled) return lRes;

    bHandled = false;
    switch (uMsg) {
    case WM_CREATE: return OnCreate(uMsg, wParam, lParam, bHandled);
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case UIMSG_WINDOWINIT: m_pm.SendWindowInitOnce(); return 0;
    case UIMSG_PAINT:
        if (m_native) m_native->Paint(nullptr);
        return 0;
    case WM_PAINT:
        if (m_native) m_native->Paint(reinterpret_cast<const RECT*>(wParam));
        return 0;
    // Released while the object still exists, since OnFinalMessage may delete it right after this
    // message.
    case WM_NCDESTROY: m_native.reset(); break;
    case UIMSG_CLEANUP: m_pm.DoDelayedCleanup(); return 0;
    default: break;
    }
    if (bHandled) return lRes;
    switch (uMsg) {
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE: {
        // The window may go while its handlers run; the handle tells.
        HWND self = m_hWnd;
        m_pm.MessageHandler(uMsg, wParam, lParam, lRes);
        // IsWindow must be tested first: m_native is a member and may be read only while the
        // object lives.
        if (IsWindow(self) && m_native) m_native->UpdateCursor();
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // A handler reached from here may destroy the window and this object.
        m_pm.MessageHandler(uMsg, wParam, lParam, lRes);
        return 0;
    default:
        break;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}
