#pragma once
// The keyboard apply worker: writes the current profile slot, or the one group
// of settings that changed, to the keyboard on a thread of its own, then renews
// the slot's profile tag so that the next full apply can tell that the device
// already holds it.
//
// The worker owns the page's applyBusy from StartKeyboardApply until its end.
// It reads the page's model and touches controls only through the page's UI
// thread (a sent call, so the order of effects stays); on its own thread it
// only encodes the device image and talks to the device.
#include "platform/Text.h"

#include <cstdint>

class KeyboardPage;

// What one apply was started for, taken on the UI thread when it starts: the
// one-shot flags that the owners set before starting it are used up there, so
// that flags set for a later apply are kept for that one.
struct KeyboardApplyRun {
    int full = 0;
    int slot = 0;
    int changedItem = 0;
    CDuiString changedControlName;
    int writeTimes = 1;
    int allSlotsChanged = 0;
    int afterImport = 0;
    bool forceFullWrite = false;
    int quietApply = 0;
    int sleepTimeChanged = 0;
    int slotSwitchPending = 0;
    int followDeviceSlot = 0;
};

// The worker's body; the run is owned by the worker.
void ApplyKeyboardThread(KeyboardPage* page, KeyboardApplyRun* run);

// A new profile tag, 1..65535: a fresh generator seeded from the system's
// random source for every tag.
std::uint16_t RandomTag();

// The stored profile file of a profile name: "<device folder>/Config/<name>.json".
// Empty when the name is not one of the library's own ("Profile<number>"), so a
// name read from a file cannot point anywhere else.
CDuiString StoredProfilePath(const CDuiString& deviceFolder, const CDuiString& name);
