/*
 * Turns one macro event into its display text, choosing the format by event code and then by
 * state. Move, DPI and LED events have formats of their own with an error text for unexpected
 * states. Codes without a format go through the HID table to a key name.
 */
#include "macro/MacroData.h"

#include "macro/KeyConversions.h"

#include <string>

namespace {

const wchar_t* DpiStepText(int step) {
    switch (step) {
    case 1: return L"[DPI]:200 ";
    case 2: return L"[DPI]:400 ";
    case 3: return L"[DPI]:600 ";
    case 5: return L"[DPI]:1000 ";
    case 6: return L"[DPI]:1200 ";
    case 7: case 8: return L"[DPI]:1600 ";
    case 9: case 10: return L"[DPI]:2000 ";
    case 11: case 12: return L"[DPI]:2400 ";
    case 13: return L"[DPI]:3200 ";
    case 14: return L"[DPI]:4000 ";
    case 15: return L"[DPI]:4800 ";
    // Step 4 and any value outside 1 to 15 end here, so an unknown step reads as 800.
    default: return L"[DPI]:800 ";
    }
}

std::wstring MoveText(int state, std::uint16_t x, std::uint16_t y) {
    const wchar_t* h = nullptr;
    const wchar_t* v = nullptr;
    switch (state) {
    case MACRO_STATE_MOVE_LEFT_UP: h = L"←"; v = L"↑"; break;
    case MACRO_STATE_MOVE_LEFT_DOWN: h = L"←"; v = L"↓"; break;
    case MACRO_STATE_MOVE_RIGHT_UP: h = L"→"; v = L"↑"; break;
    case MACRO_STATE_MOVE_RIGHT_DOWN: h = L"→"; v = L"↓"; break;
    // Returning here keeps the null h and v out of the concatenation below.
    default: return L"[X]:error,[Y]:error";
    }
    return std::wstring(L"[") + h + L"]:" + std::to_wstring(x) + L",[" + v + L"]:" + std::to_wstring(y);
}

} // namespace

std::wstring MacroStepText(int code, int state, std::uint16_t x, std::uint16_t y) {
    switch (code) {
    case MACRO_CODE_MOUSE_MOVE:
        return MoveText(state, x, y);
    case MACRO_CODE_DPI:
        if (state == MACRO_STATE_DPI_RESTORE)
            return L"[DPI]:返回执行前的值";
        if (state != MACRO_STATE_DPI_SET)
            return L"[DPI]:Error";
        return DpiStepText(x);
    case MACRO_CODE_LED:
        if (state == 13)
            return L"LED  " + std::to_wstring(x) + L" ";
        if (state == 14 || state == 15)
            return L"LED  " + std::to_wstring(x);
        return L"[LED0/1/2]:error";
    case MACRO_CODE_DELAY:
        return L"[Delay]";
    default:
        // Code 4 becomes scan code 0x1E and is named by the layout; a code without a table entry,
        // such as 0xF7, is passed on as 255.
        return ScanCodeToKeyName(HidUsageToScanCode(code));
    }
}
