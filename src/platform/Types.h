/*
 * Defines the value types and numeric constants the windowing code shares, with no state and only
 * small inline helpers. A message is a UINT number with two pointer-sized arguments whose meaning
 * depends on that number: a timer id, a device event or a pointer cast to an integer. Two 16-bit
 * values can share one LPARAM through MakeLParam, LoWord and HiWord.
 */
#pragma once
// Basic types and message numbers of the windowing layer. The program's code was
// written against a message-passing window system; these keep its vocabulary.
#include <cstdint>

using UINT = unsigned int;
using WPARAM = std::intptr_t;   // signed and pointer-sized: -1 is a real value
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

// Never defined here: the pointer type only makes handles distinct from other pointers. The window
// layer stores an id in it, so it must not be dereferenced.
struct HWND__;
using HWND = HWND__*;

struct POINT { long x = 0; long y = 0; };
struct SIZE { long cx = 0; long cy = 0; };
struct RECT {
    long left = 0, top = 0, right = 0, bottom = 0;
    long Width() const { return right - left; }
    long Height() const { return bottom - top; }
    // Right and bottom are exclusive: a rectangle from 0 to 10 contains x = 9 but not x = 10, so
    // rectangles that share an edge never both contain a point. An empty one contains nothing.
    bool Contains(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_FONTCHANGE = 0x001D;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_INPUTLANGCHANGE = 0x0051;
// The last message a window gets. Its record is already gone by then, so calls that look up the
// handle no longer find it.
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
// wParam carries the timer id given to SetTimer; lParam is 0.
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
// wParam holds one of the DBT_ values below; for those, the udev notifier passes a pointer in
// lParam that is valid only during the call.
inline constexpr UINT WM_DEVICECHANGE = 0x0219;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_CLOSE = 0xF060;

inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;

// Mouse message key state.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;

// Show commands for ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_PRIOR = 0x21;
inline constexpr WPARAM VK_NEXT = 0x22;
inline constexpr WPARAM VK_INSERT = 0x2D;
inline constexpr WPARAM VK_SHIFT = 0x10;
inline constexpr WPARAM VK_CONTROL = 0x11;
inline constexpr WPARAM VK_MENU = 0x12;
inline constexpr WPARAM VK_F1 = 0x70;

// The result is unsigned, 0 to 65535. A negative coordinate packed with MakeLParam does not come
// back negative unless the caller casts it to a signed 16-bit type.
inline constexpr long LoWord(LPARAM v) { return static_cast<long>(static_cast<std::uint16_t>(v & 0xFFFF)); }
inline constexpr long HiWord(LPARAM v) { return static_cast<long>(static_cast<std::uint16_t>((v >> 16) & 0xFFFF)); }
// Keeps the low 16 bits of each argument. MakeLParam(-1, 2) gives 0x2FFFF, from which LoWord reads
// 65535 and HiWord 2.
inline constexpr LPARAM MakeLParam(long lo, long hi) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(lo) & 0xFFFF) | ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}
