/*
 * Passes the registration question on to the platform layer, storing nothing.
 */
#include "shell/BleConnection.h"

#include "platform/BleLibrary.h"

bool EnsureBleLibRegistered() { return platform::BleLibraryRegistered(); }
