#pragma once
// The main window's side of the Bluetooth LE link: the library registration
// check. There is no Bluetooth LE library on this platform.

// True when the library is registered with the system.
bool EnsureBleLibRegistered();
