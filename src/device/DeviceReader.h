#pragma once
// Decoding of input report 5, the reports devices send on their own: the online
// state behind a receiver, mouse button releases, and the keyboard's knob,
// profile, reset and key-matrix reports.
#include "device/DeviceEvents.h"
#include "platform/Text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr std::uint8_t INPUT_REPORT_ID = 5;
inline constexpr std::size_t INPUT_REPORT_BUFFER = 256;

// A key's base-layer and Fn-layer function codes; 255 is "No Function".
struct KeyCodes {
    int base = 255;
    int fn = 255;
};

// What the decoder needs of the program. Every call comes on the main window's
// thread, so lookups and page changes never race the UI's own edits.
class ReaderHost {
public:
    virtual ~ReaderHost() = default;
    virtual bool IsCurrentDevice(int devid) = 0;
    // WM_MouseBattery / WM_KeyboardBattery (1, changed), sent.
    virtual void SendBattery(int devType, int changed) = 0;
    // The device behind the receiver went offline: a Bluetooth LE connect unless
    // one is outstanding.
    virtual void DeviceWentOffline() = 0;
    virtual void PushEvent(const DeviceEvent& ev) = 0;

    // Mouse side.
    virtual void LoadKeyAndLedMaps(const CDuiString& deviceFolder) = 0;
    virtual std::optional<int> MouseButtonIndex(int bit) = 0;   // keyIndexMap[bit + 1]
    // The function code of a button of the current profile; nothing when the
    // button has no entry.
    virtual std::optional<int> MouseButtonFunction(const CDuiString& controlName) = 0;
    virtual bool DpiStageEnabled(int stage) = 0;                 // 1..8

    // Keyboard side: the current slot's key map.
    virtual int KeyboardSlot() = 0;
    virtual int KeyboardSlotCount() = 0;
    virtual std::optional<KeyCodes> KeyboardKey(const CDuiString& controlName) = 0;
    virtual std::optional<KeyCodes> KeyboardKeyAt(int row, int column) = 0;
    virtual int KeyboardLedModeOf(int deviceCode) = 0;   // UI mode of a device code, 0 when none
    virtual int KeyboardLedMode() = 0;
    virtual void SelectKeyboardLedMode(int mode) = 0;
    virtual void SwitchKeyboardSlot(int slot, int ledMode) = 0;
    virtual void KeyboardResetItself() = 0;
    virtual bool SkipNextKeyReport() = 0;
    virtual void SetSkipNextKeyReport(bool skip) = 0;
};

// The read state of one catalogue record: online state, last button and matrix
// bits, and the Fn key. Kept per record, so two devices never compare their
// edges against each other.
class InputReportDecoder {
public:
    InputReportDecoder(int devid, int devType, bool isUsb, CDuiString deviceFolder);

    // One successfully read report; length is the byte count read.
    void Decode(const std::uint8_t* report, std::size_t length, ReaderHost& host);

    int Online() const { return online_; }

private:
    void UpdateOnline(int online, ReaderHost& host);
    void DecodeMouse(const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host);
    void MouseRelease(int bit, const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host);
    void DecodeKeyboard(const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host);
    void KeyboardKnob(std::uint8_t knob, ReaderHost& host);
    void KeyboardProfile(std::uint8_t slot, std::uint8_t ledCode, ReaderHost& host);
    void KeyboardMatrix(const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host);

    int devid_;
    int devType_;
    bool isUsb_;
    CDuiString folder_;
    int online_ = 0;
    std::array<std::uint8_t, 16> buttons_{};
    std::array<std::uint8_t, 160> matrix_{};
    bool fnHeld_ = false;
    bool fnAtPress_ = false;
};
