// Main window operations the message handlers call whose work comes with the
// Bluetooth LE link and the mouse model. Each one says so in the debugger
// output until it is filled in.
#include "shell/ZelMainWnd.h"

#include "platform/Diagnostics.h"

namespace {
void Pending(const wchar_t* what) { OutputDebugString(std::wstring(L"pending: ") + what + L"\n"); }
} // namespace

void CZelMainWnd::OnBleMouseButtons(const char*) { Pending(L"OnBleMouseButtons"); }

void CZelMainWnd::OnBleMouseReadBack(const char*, int) { Pending(L"OnBleMouseReadBack"); }
