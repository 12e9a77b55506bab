/*
 * Gives each test an emulated keyboard and mouse and puts the transport globals into a known state
 * before and after it. A test calls UseDevice, which plugs a unit, opens it through FindDev and
 * makes its write handle the current one, so requests made afterwards land in that unit's trace.
 * FakeBleLink takes the place of the Bluetooth side once its address goes to SetBleLink.
 */
#pragma once
// Shared set-up of the device-link tests: the emulator behind the HID and
// notification interfaces, a virtual clock and clean transport globals.
#include "device/BleLink.h"
#include "device/DeviceGlobals.h"
#include "device/FindDev.h"
#include "device/Transport.h"
#include "emulator/Emulator.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devicetest {

inline emulator::DeviceSetup KeyboardSetup() {
    emulator::DeviceSetup s;
    s.kind = emulator::DeviceKind::Keyboard;
    s.productId = 0xA001;
    s.product = L"Vantle Keyboard A";
    return s;
}

inline emulator::DeviceSetup MouseSetup() {
    emulator::DeviceSetup s;
    s.kind = emulator::DeviceKind::Mouse;
    s.productId = 0xA002;
    s.product = L"Vantle Mouse A";
    return s;
}

inline DeviceRecord CatalogRecord(int devType, int pid, const wchar_t* name) {
    DeviceRecord r;
    r.DevType = devType;
    r.Pid = pid;
    r.Vid = {0x1209};
    r.DevName = {CDuiString(name)};
    return r;
}

// These globals outlive a fixture. A test may register a link that lives on its own stack, so the
// pointer has to be dropped before the next test runs.
inline void ResetDeviceGlobals() {
    g_commandSeq = 0;
    g_bleConnected = 0;
    g_currentWriteHandle.Clear();
    SetBleLink(nullptr);
}

class EmulatedDevices : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDeviceGlobals();
        keyboard = emu.AddDevice(KeyboardSetup());
        mouse = emu.AddDevice(MouseSetup());
        emu.Install();
    }
    void TearDown() override {
        ResetDeviceGlobals();
        emu.Uninstall();
    }
    // Opens the device's record and makes it the transfer target.
    DeviceRecord UseDevice(int id) {
        emu.Plug(id);
        const bool isKeyboard = id == keyboard;
        DeviceRecord r = CatalogRecord(isKeyboard ? DEVTYPE_KEYBOARD : DEVTYPE_MOUSE, isKeyboard ? 0xA001 : 0xA002,
                                       isKeyboard ? L"Vantle Keyboard A" : L"Vantle Mouse A");
        FindDev finder;
        // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(finder.OpenHidDevice(r));
        g_currentWriteHandle.Set(r.writeHandle, r.DevType);
        // Packets sent while opening are dropped here, so the trace starts with the test's own
        // traffic.
        emu.ClearTrace(id);
        return r;
    }

    platform::ScopedVirtualClock clock;
    emulator::Emulator emu;
    int keyboard = -1;
    int mouse = -1;
};

// Records the text sent to it and answers each Send with a fixed result.
class FakeBleLink : public IBleLink {
public:
    HRESULT Connect(const std::string& names, HWND, std::int32_t message) override {
        connects.push_back(names);
        lastMessage = message;
        return S_OK;
    }
    // The 7 differs from Send's default result of 1, so a caller can tell whose answer it got.
    HRESULT Disconnect(short* result) override {
        *result = 7;
        return S_OK;
    }
    HRESULT Send(const std::string& text, short* result) override {
        sent.push_back(text);
        *result = sendResult;
        return sendHresult;
    }
    std::vector<std::string> connects;
    std::vector<std::string> sent;
    std::int32_t lastMessage = 0;
    short sendResult = 1;
    HRESULT sendHresult = S_OK;
};

} // namespace devicetest
