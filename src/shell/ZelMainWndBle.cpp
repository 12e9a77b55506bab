// The main window's Bluetooth LE connect: the library is handed record 0's
// device names and answers later with WM_BleEvent.
#include "shell/ZelMainWnd.h"

#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "device/DeviceRequest.h"
#include "messages/CustomMessages.h"
#include "platform/Diagnostics.h"
#include "shell/MsgWnd.h"

namespace {

constexpr const wchar_t* kBleUnavailable = L"蓝牙不可用";

} // namespace

CDuiString CZelMainWnd::MouseMessageTitle() const {
    for (const auto& t : mouseTexts) {
        if (t.key == L"Tip") return t.text;
    }
    return CDuiString();
}

void CZelMainWnd::ConnectBle() {
    if (bleRegistered == 0) {
        ShowMessagePopup(m_hWnd, MouseMessageTitle(), kBleUnavailable, CDuiString());
        return;
    }
    if (g_bleConnected) return;
    // Without the library object no notification would ever end the connect, so
    // none is started: bleConnecting stays clear for later attempts.
    if (!BleLibraryAvailable()) {
        OutputDebugString(L"Bluetooth LE library unavailable\n");
        return;
    }
    // An empty catalogue has no names to look for.
    if (findDev.catalog.empty() || findDev.catalog[0].DevName.empty()) return;
    bleConnecting = 1;
    DeviceRequest connect;
    connect.type = REQ_BLE_CONNECT;
    connect.bleNames = BleConnectNames(findDev.catalog[0].DevName);
    connect.notifyWindow = m_hWnd;
    connect.notifyMessage = static_cast<std::int32_t>(WM_BleEvent);
    TransferMouseRequest(connect, true);
}
