#pragma once
// Shared vocabulary of the UI layer: notification records, the callback
// interfaces windows implement, style bits and the painter seam.
#include "platform/Text.h"
#include "platform/Types.h"

#include <cstdint>

using DWORD = std::uint32_t;
using LPCTSTR = const wchar_t*;

class CControlUI;
class CPaintManagerUI;

// Window style bits. Only WS_VISIBLE changes behaviour; the rest is kept so that
// callers can query what they asked for.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD UI_WNDSTYLE_FRAME = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
inline constexpr DWORD UI_WNDSTYLE_DIALOG = WS_VISIBLE | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;

// Messages of the tray icon and the menus.
inline constexpr UINT WM_TrayIcon = WM_USER + 1;
inline constexpr UINT WM_MenuClick = WM_USER + 3;

// Notification types the layer produces.
#define DUI_MSGTYPE_WINDOWINIT L"windowinit"
#define DUI_MSGTYPE_CLICK L"click"
#define DUI_MSGTYPE_SELECTCHANGED L"selectchanged"
#define DUI_MSGTYPE_ITEMSELECT L"itemselect"
#define DUI_MSGTYPE_ITEMCLICK L"itemclick"
#define DUI_MSGTYPE_ITEMRCLICK L"itemrclick"
#define DUI_MSGTYPE_ITEMACTIVATE L"itemactivate"
#define DUI_MSGTYPE_VALUECHANGED L"valuechanged"
#define DUI_MSGTYPE_MOVEVALUECHANGED L"movevaluechanged"
#define DUI_MSGTYPE_TEXTCHANGED L"textchanged"
#define DUI_MSGTYPE_RETURN L"return"
#define DUI_MSGTYPE_SETFOCUS L"setfocus"
#define DUI_MSGTYPE_KILLFOCUS L"killfocus"
#define DUI_MSGTYPE_TABSELECT L"tabselect"
#define DUI_MSGTYPE_MENU L"menu"
#define DUI_MSGTYPE_COLORCHANGED L"colorchanged"
#define DUI_MSGTYPE_DROPDOWN L"dropdown"

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    std::uint64_t dwTimestamp = 0;
    POINT ptMouse{};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // Asked for every tag the builder does not know; null skips the element.
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    // The text for a control of that name, or null to keep the skin's text.
    virtual LPCTSTR QueryControlText(LPCTSTR name) = 0;
};

// Drawing seam. Headless the painter does nothing; a renderer implements it.
class IPainter {
public:
    virtual ~IPainter() = default;
    virtual void PaintControl(CControlUI& control, const RECT& clip) = 0;
    // After a scrolling container's children: where its view is in its content.
    virtual void PaintScrollBar(CControlUI& /*container*/, const RECT& /*clip*/, long /*pos*/, long /*range*/,
                                long /*page*/) {}
};

// Input events as controls see them.
enum EventTypeUI {
    UIEVENT_MOUSEMOVE = 1,
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_CONTEXTMENU,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_SETFOCUS,
    UIEVENT_KILLFOCUS,
    UIEVENT_TIMER,   // wParam: the control's own timer id
};

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    std::uint64_t dwTimestamp = 0;
    POINT ptMouse{};
    wchar_t chKey = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Private messages of the layer, far from the program's own numbers.
inline constexpr UINT UIMSG_WINDOWINIT = WM_USER + 0x7F00;
inline constexpr UINT UIMSG_CLEANUP = WM_USER + 0x7F01;
inline constexpr UINT UIMSG_PAINT = WM_USER + 0x7F02;   // the invalid region waits for a paint
