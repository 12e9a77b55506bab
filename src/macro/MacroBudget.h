#pragma once
// The device keeps at most MACRO_DEVICE_BUDGET bytes of image per macro (less
// than the link's 512 so that a macro that passes always fits).
#include "macro/MacroData.h"

inline constexpr int MACRO_DEVICE_BUDGET = 500;

// The image size of the record's events as the device image encodes them, on
// the stored codes (mouse buttons counted like keys). 2 for no events.
int MacroEstimatedImageSize(const MacroData& data);
bool MacroExceedsDeviceBudget(MacroData data);
