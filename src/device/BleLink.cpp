#include "device/BleLink.h"

IBleLink* g_bleLink = nullptr;
HRESULT g_bleInitResult = REGDB_E_CLASSNOTREG;

void SetBleLink(IBleLink* link) {
    g_bleLink = link;
    g_bleInitResult = link ? S_OK : REGDB_E_CLASSNOTREG;
}
