#include "platform/BleLibrary.h"

#include <atomic>

IBleLink* g_bleLink = nullptr;
HRESULT g_bleInitResult = REGDB_E_CLASSNOTREG;

HRESULT InitBleObject() {
    // No library on this platform: the result stays "class not registered"
    // unless a backend installed an object first.
    return g_bleInitResult;
}

namespace {
std::atomic<bool> bleRegistered{true};
} // namespace

void SetBleLink(IBleLink* link) {
    g_bleLink = link;
    g_bleInitResult = link ? S_OK : REGDB_E_CLASSNOTREG;
}

namespace platform {

bool BleLibraryRegistered() { return bleRegistered.load(); }
void SetBleLibraryRegistered(bool registered) { bleRegistered = registered; }

} // namespace platform
