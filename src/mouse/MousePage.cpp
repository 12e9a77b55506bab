#include "mouse/MousePage.h"

#include "platform/Diagnostics.h"

void MousePage::InitForDevice(MacroStore* store) {
    macroStore = store;
    OutputDebugString(L"pending: MousePage::InitForDevice\n");
}
