#pragma once
// The emulator behind a Bluetooth LE link: an in-process stand-in for the
// Bluetooth LE library. It links to the emulated device whose product string is
// one of the names given at connect, turns the text of every Send back into a
// 41-byte report for the firmware, and posts what the library would post as
// WM_BleEvent texts (upper-case pairs separated by single blanks):
//   1 link up, followed by 16 battery; 2 link down (also after Disconnect);
//   3 connect failed; 0x600 | (command & 0x0F) the answer report of a read;
//   and on a test's request 4 reconnect, 17 device gone, 0x500 button reports.
// Thread-safe: Send comes from whichever thread transfers.
#include "emulator/Emulator.h"
#include "platform/BleLibrary.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace emulator {

class BleFace : public IBleLink {
public:
    // The device behind the link; it need not be plugged (BLE is its own path).
    BleFace(Emulator& emulator, int deviceId);
    ~BleFace() override;   // uninstalls itself if installed

    HRESULT Connect(const std::string& names, HWND window, std::int32_t message) override;
    HRESULT Disconnect(short* result) override;
    HRESULT Send(const std::string& text, short* result) override;

    // Installs this object as the process's library (SetBleLink); Uninstall
    // removes it again.
    void Install();
    void Uninstall();

    // Faults: the next n connects fail (event 3) before one succeeds.
    void FailConnects(int n);
    // Sends fail (result 0) while set, as over a weak link.
    void FailSends(bool fail);
    // The link drops by itself (event 2).
    void DropLink();
    // The library asks the program to connect again (event 4).
    void AskReconnect();
    // The device went away: link down (2), then "disconnect and connect again" (17).
    void DeviceGone();
    void ReportBattery(std::uint8_t level);
    // A mouse button report with the device's current state (group 5).
    void ReportButtons(std::uint16_t buttons);
    // Any event, text as given.
    void Post(int code, const std::string& text);

    bool Linked() const;
    // Every name list Connect was given, in order.
    std::vector<std::string> ConnectNames() const;
    // The clock's time of each Connect, in order.
    std::vector<std::uint64_t> ConnectTimesMs() const;
    int Disconnects() const;
    // Send texts that did not decode to one 41-byte report.
    int RejectedSends() const;

private:
    bool MatchesDevice(const std::string& names) const;

    Emulator& emu_;
    int id_;
    mutable std::mutex mutex_;
    HWND window_ = nullptr;
    UINT message_ = 0;
    bool linked_ = false;
    bool installed_ = false;
    bool failSends_ = false;
    int failConnects_ = 0;
    int disconnects_ = 0;
    int rejectedSends_ = 0;
    std::vector<std::string> connectNames_;
    std::vector<std::uint64_t> connectTimes_;
};

// Its own decoding of the host's text, so that a wrong encoder in the program is
// caught: 41 pairs of hexadecimal digits, each followed by one blank.
bool DecodeReportText(const std::string& text, std::vector<std::uint8_t>& report);

} // namespace emulator
