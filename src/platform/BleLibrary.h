#pragma once
// The Bluetooth LE library: an outside component that links to a device by name,
// carries each 41-byte command report as hexadecimal text and reports back only
// through messages posted to the window given at connect (PostTextMessage, so the
// text is owned by the queue).
//
// There is no such library on Linux: creation fails, g_bleLink stays null and
// every call on the library is skipped, exactly as on a machine where it is not
// installed. A backend (the emulator's BLE face, a test) may install an object.
#include "platform/Types.h"

#include <cstdint>
#include <string>

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

class IBleLink {
public:
    virtual ~IBleLink() = default;
    // names: comma-separated device names. Notifications come back later as posted
    // messages to window / message; the call's own result tells nothing more.
    virtual HRESULT Connect(const std::string& names, HWND window, std::int32_t message) = 0;
    virtual HRESULT Disconnect(short* result) = 0;
    // text: one report as lower-case hexadecimal pairs, each followed by a blank.
    // Called from whichever thread transfers.
    virtual HRESULT Send(const std::string& text, short* result) = 0;
};

extern IBleLink* g_bleLink;
extern HRESULT g_bleInitResult;

// Creates the process-wide object once (before the entry function runs). On this
// platform it reports the class as not registered unless an object is installed.
HRESULT InitBleObject();

// Installs (or with nullptr removes) the library object. The caller keeps it.
void SetBleLink(IBleLink* link);

// True when the usable library object exists.
inline bool BleLibraryAvailable() { return g_bleInitResult == S_OK && g_bleLink != nullptr; }

namespace platform {

// Whether the library counts as registered with the system. There is no
// registration record here and nothing is ever registered (no elevated tool is
// run): it answers true unless a test says otherwise.
bool BleLibraryRegistered();
void SetBleLibraryRegistered(bool registered);   // tests

} // namespace platform
