#pragma once
// The main window's side of the Bluetooth LE link: the library registration
// check. There is no registration record on this platform and nothing is ever
// registered from here (no elevated tool is run).

// True when the library counts as registered with the system.
bool EnsureBleLibRegistered();
