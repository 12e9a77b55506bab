/*
 * Turns raw input reports into online changes, queued device events and keyboard state updates.
 * Decode copies the report into a fixed buffer and picks the mouse or keyboard path; both settle
 * the online state first and go no further while the device is offline. Buttons and keys are found
 * by comparing each bit with the one remembered from the previous report, and they act on release.
 * Everything outside the decoder is reached through the ReaderHost.
 */
#include "device/DeviceReader.h"

#include "device/DeviceGlobals.h"
#include "device/DeviceRecord.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int KEYBOARD_KIND_PROFILE = 3;
constexpr int KEYBOARD_KIND_KNOB = 4;
constexpr int MOUSE_DPI_STAGES = 8;
constexpr int FN_KEY_CODE = 241;

bool IsProfileCode(int code) { return code >= 312 && code <= 314; }
bool IsKnobLedCode(int code) { return (code >= 306 && code <= 309) || (code >= 319 && code <= 322); }
// Keys accept every knob lighting code and four more, 325 to 328.
bool IsKeyLedCode(int code) { return IsKnobLedCode(code) || (code >= 325 && code <= 328); }

} // namespace

InputReportDecoder::InputReportDecoder(int devid, int devType, bool isUsb, CDuiString deviceFolder)
    : devid_(devid), devType_(devType), isUsb_(isUsb), folder_(std::move(deviceFolder)) {}

void InputReportDecoder::Decode(const std::uint8_t* report, std::size_t length, ReaderHost& host) {
    // Bytes past a short report read as zero, never as an older report's.
    std::array<std::uint8_t, INPUT_REPORT_BUFFER> r{};
    // A null report leaves the buffer all zero, which a wireless device's path takes as offline.
    if (report) std::copy_n(report, std::min(length, r.size()), r.begin());
    if (devType_ == DEVTYPE_MOUSE) DecodeMouse(r, host);
    else if (devType_ == DEVTYPE_KEYBOARD) DecodeKeyboard(r, host);
}

void InputReportDecoder::UpdateOnline(int online, ReaderHost& host) {
    // The shared online state is the current device's; another record only
    // keeps its own, so a second receiver cannot flip the current one.
    const bool current = host.IsCurrentDevice(devid_);
    const int before = current ? g_deviceOnline.load() : online_;
    // Stored before the early return because both callers test online_ right afterwards, also for
    // a record that is not the current one.
    online_ = online;
    if (!current || online == before) return;
    g_deviceOnline = online;
    host.SendBattery(devType_, isUsb_ ? 0 : 1);
    if (!isUsb_ && online == 0) host.DeviceWentOffline();
}

void InputReportDecoder::DecodeMouse(const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host) {
    if (isUsb_) {
        UpdateOnline(1, host);   // any report from a cable means online
    } else {
        UpdateOnline(r[1] != 0 ? 1 : 0, host);
    }
    if (r[0] != INPUT_REPORT_ID || online_ == 0) return;
    // Low byte first: r[2] = 0x01 and r[3] = 0x02 give 0x0201, so buttons 0 and 9 are down.
    const int bits = r[2] | (r[3] << 8);
    for (int b = 0; b < 16; ++b) {
        const std::uint8_t now = (bits >> b) & 1;
        if (now == buttons_[static_cast<std::size_t>(b)]) continue;
        if (now == 0) MouseRelease(b, r, host);
        buttons_[static_cast<std::size_t>(b)] = now;
    }
}

void InputReportDecoder::MouseRelease(int bit, const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host) {
    host.LoadKeyAndLedMaps(L"./res/MouseVantle/" + folder_.str());
    // A bit without a mapping serves as its own index: unmapped bit 3 looks up
    // btn_MouseKey_Click3.
    const int index = host.MouseButtonIndex(bit).value_or(bit);
    const auto code = host.MouseButtonFunction(L"btn_MouseKey_Click" + std::to_wstring(index));
    if (!code) return;
    switch (*code) {
    case 6:
    case 11:
    case 12: {
        const int stage = r[8];
        // The stage byte comes from the device: only the eight stages there are.
        if (stage < 1 || stage > MOUSE_DPI_STAGES || !host.DpiStageEnabled(stage)) return;
        // The event carries the raw bit, not the mapped index, because RouteDeviceEvent does its
        // own lookup with bit + 1.
        host.PushEvent({devid_, DEVICE_EVENT_DPI, bit, stage});
        char text[128];
        std::snprintf(text, sizeof text, "***Devrespon****\n msg.devenent >>> %d\n msg.devid >>> %d\n msg.eventvalue1 >>> %d\n",
                      DEVICE_EVENT_DPI, devid_, bit);
        OutputDebugStringA(text);
        return;
    }
    case 22: case 23: case 24: case 25: case 26:
        host.PushEvent({devid_, DEVICE_EVENT_PROFILE, bit, r[6]});
        return;
    case 16:
    case 21:
        host.PushEvent({devid_, DEVICE_EVENT_LED, bit, r[9]});
        return;
    case 10:
        host.PushEvent({devid_, DEVICE_EVENT_REPORT_RATE, bit, r[7]});
        return;
    default:
        return;
    }
}

void InputReportDecoder::DecodeKeyboard(const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host) {
    if (isUsb_) {
        UpdateOnline(1, host);   // any report from a cable means online
    } else {
        // Only bit 0 is the online flag here; the high four bits of the same byte hold the report
        // kind, so 0x41 is an online knob report.
        UpdateOnline(r[1] & 1, host);
    }
    if (r[0] != INPUT_REPORT_ID || online_ == 0) return;
    const int kind = r[1] >> 4;
    if (kind == KEYBOARD_KIND_KNOB) {
        KeyboardKnob(r[2], host);
    } else if (kind == KEYBOARD_KIND_PROFILE) {
        if (r[2] != 0) host.KeyboardResetItself();
        else KeyboardProfile(r[3], r[4], host);
    } else {
        KeyboardMatrix(r, host);
    }
}

void InputReportDecoder::KeyboardKnob(std::uint8_t knob, ReaderHost& host) {
    // Bit 7 is the direction and the low seven bits the knob index: 0x81 in slot 2 looks up
    // btn_KB_Scr_Up2, and a lighting event then carries knob 1.
    const std::wstring name = std::wstring((knob & 0x80) ? L"btn_KB_Scr_Up" : L"btn_KB_Scr_Dn") + std::to_wstring(host.KeyboardSlot());
    const auto codes = host.KeyboardKey(name);
    if (!codes) return;
    const int code = fnHeld_ ? codes->fn : codes->base;
    if (IsProfileCode(code)) host.PushEvent({devid_, DEVICE_EVENT_PROFILE, -1, code});
    else if (IsKnobLedCode(code)) host.PushEvent({devid_, DEVICE_EVENT_LED, knob & 0x7F, code});
}

void InputReportDecoder::KeyboardProfile(std::uint8_t slot, std::uint8_t ledCode, ReaderHost& host) {
    // The slot byte comes from the device: a slot the keyboard does not have is
    // not a switch.
    if (slot >= host.KeyboardSlotCount()) return;
    const int mode = host.KeyboardLedModeOf(ledCode);
    if (slot == host.KeyboardSlot()) {
        // Same slot and same mode means nothing changed, so the skip flag must stay clear or a
        // real key change would be lost.
        if (mode == host.KeyboardLedMode()) return;
        host.SetSkipNextKeyReport(true);
        host.SelectKeyboardLedMode(mode);
        return;
    }
    // KeyboardMatrix drops the next key change it sees while this flag is set, then clears it.
    host.SetSkipNextKeyReport(true);
    host.SwitchKeyboardSlot(slot, mode);
}

void InputReportDecoder::KeyboardMatrix(const std::array<std::uint8_t, INPUT_REPORT_BUFFER>& r, ReaderHost& host) {
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 8; ++column) {
            // The matrix starts at byte 2, one byte per row: row 3, column 5 is bit 5 of r[5] and
            // entry 29 of matrix_.
            const std::uint8_t now = (r[static_cast<std::size_t>(2 + row)] >> column) & 1;
            std::uint8_t& last = matrix_[static_cast<std::size_t>(row * 8 + column)];
            if (now == last) continue;
            // Remembered before the skip test, so a skipped change does not show up as new in the
            // next report.
            last = now;
            if (host.SkipNextKeyReport()) {
                host.SetSkipNextKeyReport(false);
                continue;
            }
            const KeyCodes codes = host.KeyboardKeyAt(row, column).value_or(KeyCodes{});
            if (now) {
                if (codes.base == FN_KEY_CODE) fnHeld_ = true;
                else fnAtPress_ = fnHeld_;
                continue;
            }
            if (codes.base == FN_KEY_CODE) fnHeld_ = false;
            const int code = fnAtPress_ ? codes.fn : codes.base;
            if (IsProfileCode(code)) host.PushEvent({devid_, DEVICE_EVENT_PROFILE, -1, code});
            else if (IsKeyLedCode(code)) host.PushEvent({devid_, DEVICE_EVENT_LED, -1, code});
        }
    }
}
