#pragma once
// Values of res/Set.ini [Set] and [Reset] that several sides read: each side
// takes them through these, so that the pages, the pop-ups and the devices
// agree on what a value outside its range means.
#include <algorithm>

// The sleep time in minutes, shared by the keyboard and the mouse.
inline constexpr int SLEEP_TIME_MIN = 1;
inline constexpr int SLEEP_TIME_MAX = 60;

inline int ClampSleepMinutes(long minutes) { return static_cast<int>(std::clamp<long>(minutes, SLEEP_TIME_MIN, SLEEP_TIME_MAX)); }

// A switch (power saving, straight-line correction, ripple control): any value
// but 0 is on. The mouse packs these into bit fields, where a 2 would set the
// neighbouring bit.
inline int SwitchValue(int value) { return value != 0 ? 1 : 0; }
