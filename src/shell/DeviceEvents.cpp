/*
 * Defines the queue's mutex and a dispatcher that only logs.
 */
#include "shell/DeviceEvents.h"

#include "platform/Diagnostics.h"

std::mutex g_deviceEventMutex;

void DispatchDeviceEvents(CZelMainWnd*) { OutputDebugString(L"pending: DispatchDeviceEvents\n"); }
