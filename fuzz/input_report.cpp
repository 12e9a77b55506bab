// Fuzz target: a run of input reports from a device. Byte 0 picks the device
// (bit 0 keyboard, bit 1 cable); the rest is cut into 32-byte reports.
#include "device/DeviceReader.h"
#include "device/DeviceRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Answers every lookup with something bound, so every decoding path runs, and
// traps any event or slot outside what a device has.
class CheckingHost : public ReaderHost {
public:
    bool IsCurrentDevice(int) override { return true; }
    void SendBattery(int, int) override {}
    void DeviceWentOffline() override {}
    void PushEvent(const DeviceEvent& ev) override {
        // The range test relies on the event codes lying in order between the DPI and the report
        // rate code.
        if (ev.devenent < DEVICE_EVENT_DPI || ev.devenent > DEVICE_EVENT_REPORT_RATE) std::abort();
        if (ev.devenent == DEVICE_EVENT_DPI && (ev.eventvalue2 < 1 || ev.eventvalue2 > 8)) std::abort();
        if (ev.eventvalue1 < -1 || ev.eventvalue1 > 127) std::abort();
    }
    void LoadKeyAndLedMaps(const CDuiString&) override {}
    std::optional<int> MouseButtonIndex(int bit) override {
        if (bit < 0 || bit > 15) std::abort();
        // Mirrors the bit, so 0 gives 15 and 15 gives 0, and each valid bit has its own button.
        return 15 - bit;
    }
    std::optional<int> MouseButtonFunction(const CDuiString& name) override {
        static const int codes[] = {6, 11, 12, 22, 26, 16, 21, 10, 1};
        // The name's length picks the code: length 10 gives index 1, code 11. The 9 must stay
        // equal to the table's length.
        return codes[name.GetLength() % 9];
    }
    bool DpiStageEnabled(int stage) override {
        if (stage < 1 || stage > 8) std::abort();
        // Odd stages are on and even ones off, so both answers occur.
        return stage % 2 == 1;
    }
    int KeyboardSlot() override { return slot_; }
    int KeyboardSlotCount() override { return 2; }
    std::optional<KeyCodes> KeyboardKey(const CDuiString& name) override {
        // A name of 7 characters gives 306 + 7 = 313 and 312 + 1 = 313.
        return KeyCodes{306 + name.GetLength() % 20, 312 + name.GetLength() % 3};
    }
    std::optional<KeyCodes> KeyboardKeyAt(int row, int column) override {
        if (row < 0 || row >= 20 || column < 0 || column >= 8) std::abort();
        // One position gets a code outside the 300 range of the others; row 2, column 5 gives 307
        // and 314.
        if (row == 0 && column == 0) return KeyCodes{241, 0};
        return KeyCodes{300 + row + column, 312 + column % 3};
    }
    int KeyboardLedModeOf(int code) override { return code % 14; }
    int KeyboardLedMode() override { return mode_; }
    void SelectKeyboardLedMode(int mode) override { mode_ = mode; }
    void SwitchKeyboardSlot(int slot, int mode) override {
        // The limit must agree with KeyboardSlotCount. Slot and mode are kept, so later reports in
        // the run see the switch.
        if (slot < 0 || slot >= 2) std::abort();
        slot_ = slot;
        mode_ = mode;
    }
    void KeyboardResetItself() override {}
    bool SkipNextKeyReport() override { return skip_; }
    void SetSkipNextKeyReport(bool skip) override { skip_ = skip; }

private:
    int slot_ = 0;
    int mode_ = 0;
    bool skip_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int devType = (data[0] & 1) ? DEVTYPE_KEYBOARD : DEVTYPE_MOUSE;
    // Decoder and host outlive the loop, so state carries from one report to the next. A first
    // byte of 3 means a keyboard on the cable.
    InputReportDecoder decoder(0, devType, (data[0] & 2) != 0, L"MouseA");
    CheckingHost host;
    constexpr std::size_t kReport = 32;
    // Starts after the selecting byte; the last report may be short. With 40 bytes in all, the
    // reports have 32 and 7 bytes.
    for (std::size_t at = 1; at < size; at += kReport) decoder.Decode(data + at, std::min(kReport, size - at), host);
    return 0;
}
