#include "macro/MacroRecorder.h"

#include "macro/KeyConversions.h"
#include "macro/MacroBudget.h"
#include "macro/MacroStore.h"
#include "messages/CustomMessages.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <algorithm>
#include <chrono>

int lastKeyScan = 0;
UINT lastKeyMessage = 0;
std::uint32_t lastKeyTime = 0;
std::optional<std::uint32_t> lastKeySourceTime;
HWND g_macroHookWnd = nullptr;

namespace {

bool IsKeyDown(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool IsKeyUp(UINT message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

// Shared by both procedures; only the target and the way of delivery differ.
LRESULT HookKey(int code, UINT message, const platform::KeyEventRecord& event, HWND target, bool send) {
    if (code < 0) return platform::CallNextKeyboardHook(nullptr, code, message, event);
    // Without a target the keys would only vanish: leave the keyboard to the system.
    if (!target || !IsWindow(target)) return platform::CallNextKeyboardHook(nullptr, code, message, event);
    if (message == WM_KEYDOWN && event.scanCode == RECORD_TAB_SCAN) {
        PostMessage(target, WM_RecordTabKey, 0, RECORD_TAB_SCAN);
        return 1;
    }
    if (message == WM_SYSKEYDOWN && event.scanCode == RECORD_FAKE_CTRL_SCAN) return 1;
    const int scan = RecordedScanCode(event);
    if (send) SendMessage(target, message, static_cast<WPARAM>(event.vkCode), scan);
    else PostMessage(target, message, static_cast<WPARAM>(event.vkCode), scan);
    return 1;
}

} // namespace

int RecordedScanCode(const platform::KeyEventRecord& event) {
    return event.extended ? ((event.scanCode & 0xFF) | 0xE000) : event.scanCode;
}

LRESULT MacroRecordHookProc(int code, UINT message, const platform::KeyEventRecord& event) {
    return HookKey(code, message, event, g_macroHookWnd, true);
}

LRESULT MacroModifyHookProc(int code, UINT message, const platform::KeyEventRecord& event) {
    return HookKey(code, message, event, code < 0 ? nullptr : FindWindowByTitle(MACRO_MODIFY_WINDOW_TITLE), false);
}

std::uint32_t UtcMillisOfDay() {
    platform::Clock& clock = platform::GetClock();
    if (dynamic_cast<platform::VirtualClock*>(&clock)) return static_cast<std::uint32_t>(clock.NowMs() % MS_PER_DAY);
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(ms % MS_PER_DAY);
}

std::wstring MacroStore::RecordKeyEvent(int scanCode, UINT message) {
    const bool down = IsKeyDown(message);
    if (!down && !IsKeyUp(message)) return L"Error";
    if (scanCode == lastKeyScan && message == lastKeyMessage) return L"Error";   // auto-repeat
    // 255 would be read by the device as its delay marker.
    const std::uint8_t usage = ScanCodeToHidUsage(scanCode);
    if (usage == HID_USAGE_NONE) return L"Error";
    const int i = recordedCount;
    if (i < 0 || i >= MACRO_MAX_EVENTS) return L"Over";

    auto heldEnd = heldKeys.begin() + std::clamp(heldCount, 0, static_cast<int>(heldKeys.size()));
    auto held = std::find(heldKeys.begin(), heldEnd, scanCode);
    if (down) {
        if (held != heldEnd || heldEnd == heldKeys.end()) return L"Error";
        *heldEnd = scanCode;
        ++heldCount;
    } else {
        if (held == heldEnd) return L"Error";
        std::move(held + 1, heldEnd, held);
        *(heldEnd - 1) = 0;
        --heldCount;
    }

    const std::uint32_t now = UtcMillisOfDay();
    std::int64_t gap = static_cast<std::int64_t>(now) - lastKeyTime;
    if (gap < 0) gap += MS_PER_DAY;   // the day changed
    // Keys that carry the desktop's own times are measured by them: a key read
    // late from the queue still gets the pause the person made.
    const std::optional<std::uint32_t> keyTime = platform::LastKeyEventTime();
    if (keyTime && lastKeySourceTime) gap = static_cast<std::uint32_t>(*keyTime - *lastKeySourceTime);
    lastKeyTime = now;
    lastKeySourceTime = keyTime;
    const auto delay = static_cast<std::uint32_t>(std::min<std::int64_t>(gap, RECORD_MAX_GAP_MS));

    MacroData& d = editMacro.data;
    d.macSta[i] = down ? 1 : 2;
    d.macVal[i] = usage;
    d.extVal[i] = {0, 0};
    if (i > 0) d.macDly[i - 1] = delay;
    d.macDly[i] = RECORD_NEWEST_DELAY_MS;
    lastRecordedIndex = i;
    d.num = static_cast<std::uint16_t>(i);
    recordedCount = i + 1;

    // The newest event is not counted yet: its pause is unknown. The budget's
    // margin under the device's limit leaves room for it.
    if (MacroExceedsDeviceBudget(d)) return L"Over";
    lastKeyScan = scanCode;
    lastKeyMessage = message;
    return ScanCodeToKeyName(scanCode);
}

void MacroStore::StopRecording(int group, int macro) {
    MacroData& d = editMacro.data;
    d.num = static_cast<std::uint16_t>(std::clamp(recordedCount, 0, MACRO_MAX_EVENTS));
    d.numXY = d.numWhl = d.numCpi = d.numMedia = 0;
    d.macRpt = 1;
    // During the recording rptType held the loop option's index.
    const wchar_t* option = d.rptType == 0   ? L"opt_Macro_CycleUntilRelease"
                            : d.rptType == 1 ? L"opt_Macro_CycleUntilClick"
                                             : L"opt_Macro_CycleTimes";
    SetCycleMode(group, macro, option, 1);
    if (recordHook) {
        platform::RemoveKeyboardHook(recordHook);
        recordHook = nullptr;
    }
}
