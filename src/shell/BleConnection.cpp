#include "shell/BleConnection.h"

#include "platform/Diagnostics.h"

bool EnsureBleLibRegistered() {
    OutputDebugString(L"pending: EnsureBleLibRegistered\n");
    return false;
}
