#pragma once
// The program's own window messages. All of them go to the main window, which
// handles them in CZelMainWnd::HandleCustomMessage. Where a message addresses a
// page, wParam 1 means the mouse page and 2 the keyboard page.
#include "platform/Types.h"
#include "ui/UiDefs.h"

#include <cstdint>

// WM_TrayIcon (WM_USER + 1, lParam = the mouse message) and WM_MenuClick
// (WM_USER + 3, wParam = the item name) are the UI layer's.

inline constexpr UINT WM_PopColorOk = WM_USER + 1001;            // 2025 page, colour
inline constexpr UINT WM_MacSetClose = WM_USER + 1003;           // 2027 step index, step row
inline constexpr UINT WM_PopSetValue = WM_USER + 1004;           // 2028 page, list (1 or 2)
inline constexpr UINT WM_RecordTabKey = WM_USER + 1005;          // 2029 -, scan code
inline constexpr UINT WM_DeviceDpiLevel = WM_USER + 1007;        // 2031 (key << 8) + stage + 1, device
inline constexpr UINT WM_DeviceProfile = WM_USER + 1008;         // 2032 profile code, device
inline constexpr UINT WM_DeviceConfig = WM_USER + 1010;          // 2034 page, phase (1 or 2)
inline constexpr UINT WM_MacSetCancel = WM_USER + 1011;          // 2035
inline constexpr UINT WM_CheckUpdate = WM_USER + 1013;           // 2037 1 or 0
inline constexpr UINT WM_SetLanguage = WM_USER + 1015;           // 2039 language name text
inline constexpr UINT WM_DeviceLed = WM_USER + 1016;             // 2040 lighting code, device
inline constexpr UINT WM_DeviceReportRate = WM_USER + 1017;      // 2041 (key << 8) + interval, device
inline constexpr UINT WM_StartHidden = WM_USER + 1018;           // 2042
inline constexpr UINT WM_MacroBindingsChanged = WM_USER + 1023;  // 2047 page
inline constexpr UINT WM_MouseWrite = WM_USER + 1027;            // 2051 type (low 7 bits) | full (bit 7), profile
inline constexpr UINT WM_MouseBattery = WM_USER + 1029;          // 2053 refresh flag, first flag
inline constexpr UINT WM_KeyboardApplyAll = WM_USER + 1030;      // 2054
inline constexpr UINT WM_SettingClosed = WM_USER + 1032;         // 2056
inline constexpr UINT WM_ShowOverlay = WM_USER + 1033;           // 2057 1 show, else hide
inline constexpr UINT WM_NoDeviceBoxClosed = WM_USER + 1034;     // 2058
inline constexpr UINT WM_ApplyProgress = WM_USER + 1035;         // 2059 show flag, ring flag
inline constexpr UINT WM_SetSavePower = WM_USER + 1036;          // 2060 value
inline constexpr UINT WM_SetSleepTime = WM_USER + 1037;          // 2061 minutes
inline constexpr UINT WM_SetLineCorrection = WM_USER + 1038;     // 2062 straight-line correction, ripple control
inline constexpr UINT WM_SetLodHeight = WM_USER + 1039;          // 2063 value
inline constexpr UINT WM_RefreshConnectionState = WM_USER + 1040;// 2064
inline constexpr UINT WM_BleEvent = WM_USER + 1041;              // 2065 event text, event code
inline constexpr UINT WM_SetPowerDownTime = WM_USER + 1042;      // 2066 value
inline constexpr UINT WM_KeyboardBattery = WM_USER + 1043;       // 2067 refresh flag, first flag
inline constexpr UINT WM_KeyboardWrite = WM_USER + 1044;         // 2068 type (low 7 bits) | full (bit 7), slot
inline constexpr UINT WM_KeyboardSleepTime = WM_USER + 1045;     // 2069 minutes
inline constexpr UINT WM_PopSelProfile = WM_USER + 1046;         // 2070 page, list index
inline constexpr UINT WM_UpdateProfileList = WM_USER + 1047;     // 2071 page
inline constexpr UINT WM_CloseWndClosed = WM_USER + 1048;        // 2072
inline constexpr UINT WM_SaveCloseConfig = WM_USER + 1049;       // 2073 option or -1, remind or -1
inline constexpr UINT WM_CloseChoice = WM_USER + 1050;           // 2074

// A second start of the program asks the running one to show its window
// (handled like the tray menu's "show").
inline constexpr UINT WM_ShowFromSecondStart = WM_USER + 1100;

// An apply worker ended (wParam 1 mouse, 2 keyboard), sent by the worker so
// that write requests remembered while it ran are written; lParam says how
// its write went.
inline constexpr UINT WM_ApplyWorkerEnded = WM_USER + 1101;
inline constexpr LPARAM APPLY_NOTHING_WRITTEN = 0;
inline constexpr LPARAM APPLY_WRITE_FAILED = 1;   // at least one report did not reach the device
inline constexpr LPARAM APPLY_WRITTEN = 2;

// The online update check ended (wParam 1: an update exists); posted to the
// main window by its worker.
inline constexpr UINT WM_UpdateCheckDone = WM_USER + 1120;
// A job of the version window ended (wParam: its answer), posted by its worker.
inline constexpr UINT WM_VersionJobDone = WM_USER + 1121;

// Battery polling timers of the main window.
inline constexpr UINT_PTR MOUSE_BATTERY_TIMER = 2;
inline constexpr UINT_PTR KEYBOARD_BATTERY_TIMER = 3;
inline constexpr std::uint32_t BATTERY_POLL_MS = 20000;

static_assert(WM_KeyboardBattery == 2067 && WM_KeyboardWrite == 2068 && WM_MouseWrite == 2051 &&
              WM_BleEvent == 2065 && WM_CloseChoice == 2074);
