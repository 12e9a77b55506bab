#pragma once
// One catalogue entry: what the catalogue says about a supported device, plus the
// run-time state of its two vendor collections once it is open.
#include "platform/Hid.h"
#include "platform/Text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int DEVTYPE_MOUSE = 1;
inline constexpr int DEVTYPE_KEYBOARD = 2;
inline constexpr int DEVTYPE_PAD = 3;

inline constexpr std::uint16_t VENDOR_USAGE_PAGE_IN = 0xFF00;    // input reports (events)
inline constexpr std::uint16_t VENDOR_USAGE_PAGE_OUT = 0xFF01;   // feature reports (commands)
inline constexpr std::uint16_t VENDOR_USAGE = 1;

inline constexpr int DEVICE_STATUS_UNKNOWN = 255;

// The capabilities kept of the input collection; its input report length is the
// reader's read size.
struct HIDP_CAPS {
    std::uint16_t UsagePage = 0;
    std::uint16_t Usage = 0;
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
    std::uint16_t FeatureReportByteLength = 0;
};

using HidHandle = std::shared_ptr<platform::HidDevice>;

struct DeviceRecord {
    int DevType = 0;
    int Pid = 0;
    std::vector<int> Vid;
    int isUSB = 0;
    int status = DEVICE_STATUS_UNKNOWN;
    std::vector<CDuiString> DevName;
    CDuiString UITextName;
    CDuiString devicePath;
    int connected = 0;
    // Shared: a reader or worker that copied a handle keeps the device object alive
    // after a removal resets these; its calls then fail instead of touching a
    // closed handle.
    HidHandle writeHandle;
    HidHandle readHandle;
    CDuiString NormalImage;
    CDuiString HotImage;
    CDuiString PushedImage;
    CDuiString DevFolder;
    CDuiString DevTypeString;
    int Width = 100;
    int Height = 100;
    std::array<int, 4> Padding{0, 0, 0, 0};
    int DevCmpStr = 1;
    int DevNO = 0;
    HIDP_CAPS caps;

    // Paths and node identities of the two collections opened, so that a
    // removal can be checked by enumeration alone: a device plugged in again
    // shows the same paths under a new identity.
    std::wstring readPath;
    std::wstring writePath;
    std::wstring readIdentity;
    std::wstring writeIdentity;
    // A removal check found the device held gone and opened the record again
    // (the same product plugged in again, or a second unit of it): the next
    // choice of the current device counts as a change.
    bool openedAnew = false;
};
