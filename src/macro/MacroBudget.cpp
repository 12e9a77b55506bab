#include "macro/MacroBudget.h"

int MacroEstimatedImageSize(const MacroData& data) {
    int total = 2;
    int cost = 0;
    for (int i = 0; i < data.EventCount(); ++i) {
        const int code = data.macVal[i];
        const std::uint32_t delay = data.macDly[i];
        // Mouse buttons become key codes on the device and take a key's room.
        if (IsMacroKeyCode(code) || IsMacroMouseButtonCode(code))
            cost = delay <= 127 ? 1 : 5;
        else if (code == MACRO_CODE_DPI || code == 0xFD)
            cost = delay == 0 ? 1 : 5;
        else if (code == MACRO_CODE_MOUSE_MOVE || code == 0xFE)
            cost = delay <= 255 ? 5 : 9;
        // any other kind repeats the previous event's cost
        total = (total == 2 ? 4 : total) + 1 + cost;
    }
    return total;
}

bool MacroExceedsDeviceBudget(MacroData data) {
    return MacroEstimatedImageSize(data) > MACRO_DEVICE_BUDGET;
}
