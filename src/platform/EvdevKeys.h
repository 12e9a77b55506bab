#pragma once
// Linux input (evdev) key codes as the low-level keyboard hook reports them:
// a set-1 make code and the extended flag. An X server on evdev gives key code =
// evdev code + 8.
#include <optional>

namespace platform {

struct HookScanCode {
    int scanCode = 0;        // one byte
    bool extended = false;   // reported with the E0 prefix
    bool operator==(const HookScanCode&) const = default;
};

// Empty for a key the hook has no scan code for; such keys are dropped.
std::optional<HookScanCode> EvdevToHookScanCode(int evdevCode);

} // namespace platform
