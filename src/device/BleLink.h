#pragma once
// The Bluetooth LE library as the device link calls it. There is no library on
// this platform: g_bleLink stays null and g_bleInitResult holds a failure unless
// a backend (the emulator, a test) installs one.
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
    // messages to window / message.
    virtual HRESULT Connect(const std::string& names, HWND window, std::int32_t message) = 0;
    virtual HRESULT Disconnect(short* result) = 0;
    // text: one report as lower-case hexadecimal pairs, each followed by a blank.
    virtual HRESULT Send(const std::string& text, short* result) = 0;
};

extern IBleLink* g_bleLink;
extern HRESULT g_bleInitResult;

// Installs (or with nullptr removes) the library object. The caller keeps it.
void SetBleLink(IBleLink* link);
