/*
 * Checks how catalogue records are matched to plugged devices, opened, closed and followed through
 * hot-plug, and which record becomes the current one. The emulator's notifier sends device changes
 * to a window whose handler, MainWindowStub, passes them to DeviceLink and keeps the results. A
 * test must register the window before plugging if it wants those messages; otherwise it calls the
 * link directly. DeviceLink changes its catalogue records in place, so the tests read connected,
 * the handles and the path straight from there.
 */
#include "DeviceFixture.h"

#include "device/DeviceLink.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"

#include <algorithm>
#include <optional>

using namespace devicetest;
using emulator::Collection;

namespace {

// Records hold the device path in upper case, so the emulator's path is raised the same way before
// comparing. Only a to z are changed.
std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return s;
}

// The main window's part: device changes go to the link, battery messages are kept.
class MainWindowStub : public IMessageHandler {
public:
    explicit MainWindowStub(DeviceLink& link) : link_(link) {}
    // The tests read these vectors right after Plug or Unplug without pumping messages, so they
    // depend on the handler having run by the time the emulator call returns.
    LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_DEVICECHANGE) changes.push_back(link_.OnDeviceChange(wParam, lParam));
        if (msg == WM_KeyboardBatteryMessage) battery.emplace_back(wParam, lParam);
        return 0;
    }
    std::vector<bool> changes;
    std::vector<std::pair<WPARAM, LPARAM>> battery;
private:
    DeviceLink& link_;
};

class DiscoveryTest : public EmulatedDevices {
protected:
    // The window exists before the link is given it, and the catalogue order matters: index 0 is
    // the keyboard and index 1 the mouse throughout these tests.
    void SetUp() override {
        EmulatedDevices::SetUp();
        window = CreatePlatformWindow(&stub, L"DiscoveryTestWindow", L"discovery test");
        link.mainWnd = window;
        link.Catalog() = {CatalogRecord(DEVTYPE_KEYBOARD, 0xA001, L"Vantle Keyboard A"),
                          CatalogRecord(DEVTYPE_MOUSE, 0xA002, L"Vantle Mouse A")};
    }
    // Unregistering comes first, so no device change is sent to a window that has been destroyed.
    void TearDown() override {
        emu.Notifier().Unregister();
        DestroyWindow(window);
        EmulatedDevices::TearDown();
    }
    // Declared before the stub, which keeps a reference to it; members are destroyed in reverse
    // order, so the link outlives the stub.
    DeviceLink link;
    MainWindowStub stub{link};
    HWND window = nullptr;
};

// Every transfer fails. The selection test needs such objects only for their identity, to tell
// which handle became current.
class StubDevice : public platform::HidDevice {
public:
    int SetFeatureReport(const std::uint8_t*, std::size_t) override { return -1; }
    int GetFeatureReport(std::uint8_t*, std::size_t) override { return -1; }
    int ReadInputReport(std::uint8_t*, std::size_t, int) override { return -1; }
    int WriteOutputReport(const std::uint8_t*, std::size_t) override { return -1; }
    const platform::HidDeviceInfo& Info() const override { return info; }
    platform::HidDeviceInfo info;
};

} // namespace

TEST_F(DiscoveryTest, OpensBothVendorCollectionsWhenNameAndIdsMatch) {
    emu.Plug(keyboard);
    struct Case {
        const char* name;
        int devCmpStr;
        std::vector<const wchar_t*> names;
        std::vector<int> vids;
        int pid;
        bool opens;
    };
    const Case cases[] = {
        {"exact name", 1, {L"Vantle Keyboard A"}, {0x1209}, 0xA001, true},
        {"one of several names", 1, {L"Other", L"Vantle Keyboard A", L""}, {0x1209}, 0xA001, true},
        {"case counts", 1, {L"vantle keyboard a"}, {0x1209}, 0xA001, false},
        {"name not compared", 0, {L"Other"}, {0x1209}, 0xA001, true},
        {"vendor among several", 1, {L"Vantle Keyboard A"}, {0x0001, 0x1209}, 0xA001, true},
        {"no vendor list", 1, {L"Vantle Keyboard A"}, {}, 0xA001, false},
        {"other product id", 0, {L"Vantle Keyboard A"}, {0x1209}, 0xA002, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so handles or flags from a successful open cannot leak
        // into a case that must fail.
        DeviceRecord r;
        r.DevCmpStr = c.devCmpStr;
        for (const wchar_t* n : c.names) r.DevName.emplace_back(n);
        r.Vid = c.vids;
        r.Pid = c.pid;
        EXPECT_EQ(c.opens, link.findDev.OpenHidDevice(r));
        EXPECT_EQ(c.opens ? 1 : 0, r.connected);
        if (!c.opens) {
            // A refused match must leave neither handle behind, not just report failure.
            EXPECT_FALSE(r.readHandle || r.writeHandle);
            continue;
        }
        ASSERT_TRUE(r.readHandle && r.writeHandle);
        // Reading and writing go through separate collections of one device, told apart by their
        // usage page, and the stored path is the one of the command collection.
        EXPECT_EQ(VENDOR_USAGE_PAGE_IN, r.readHandle->Info().usagePage);
        EXPECT_EQ(VENDOR_USAGE_PAGE_OUT, r.writeHandle->Info().usagePage);
        EXPECT_EQ(32, r.caps.InputReportByteLength);
        EXPECT_EQ(Upper(emu.InterfacePath(keyboard, Collection::Commands)), r.devicePath.str());
    }
}

TEST_F(DiscoveryTest, ArrivalOpensTheRecordOnceAndRemovalClosesIt) {
    ASSERT_TRUE(emu.Notifier().Register(window));
    // A reference into the catalogue vector: it stays valid because nothing here adds or removes
    // records.
    DeviceRecord& kb = link.Catalog()[0];

    emu.Plug(keyboard);
    // One notification per interface: the first opens, the others change nothing.
    EXPECT_EQ((std::vector<bool>{true, false, false}), stub.changes);
    EXPECT_EQ(1, kb.connected);
    EXPECT_EQ(0, link.findDev.lastHotPlugResult);
    EXPECT_EQ(0, link.Catalog()[1].connected);
    // Copying the handle keeps the object alive after the record lets go of it, as a thread in the
    // middle of a transfer would.
    const HidHandle heldByWorker = kb.writeHandle;

    stub.changes.clear();
    emu.Unplug(keyboard);
    EXPECT_EQ((std::vector<bool>{true, false, false}), stub.changes);
    EXPECT_EQ(0, kb.connected);
    EXPECT_TRUE(kb.devicePath.IsEmpty());
    // Removal resets more than the handles: the path is emptied and the status becomes 255.
    EXPECT_EQ(255, kb.status);
    EXPECT_FALSE(kb.readHandle || kb.writeHandle);
    EXPECT_EQ(1, link.findDev.lastHotPlugResult);
    // A handle still held elsewhere stays a valid object; its transfers just fail.
    std::uint8_t report[41] = {6, 0x00, 0x01, 0x03, 1, 0, 0, 0, 1, 1};
    EXPECT_EQ(-1, heldByWorker->SetFeatureReport(report, sizeof report));

    stub.changes.clear();
    emu.Plug(keyboard);
    EXPECT_EQ(1, kb.connected);
    ASSERT_TRUE(kb.writeHandle);
    // The old object is still held, so its address cannot be reused and a different pointer proves
    // that a new handle was opened.
    EXPECT_NE(heldByWorker, kb.writeHandle);
    // Success returns the full report length, 41, where the dead handle gave -1 for the same
    // bytes.
    EXPECT_EQ(41, kb.writeHandle->SetFeatureReport(report, sizeof report));
}

TEST_F(DiscoveryTest, ARemovalHandledAfterTheDeviceCameBackOpensItAgainAndAnotherUnitIsFollowed) {
    ASSERT_TRUE(emu.Notifier().Register(window));
    const int second = emu.AddDevice(KeyboardSetup());   // an identical unit under other paths
    DeviceRecord& kb = link.Catalog()[0];
    std::uint8_t report[41] = {6, 0x00, 0x01, 0x03, 1, 0, 0, 0, 1, 1};
    struct Case {
        const char* name;
        bool secondPlugged;
        bool replugged;   // the first unit comes back before its removal is handled
        int followed;     // the unit the record holds afterwards
    };
    const Case cases[] = {
        {"same unit, same names, new node", false, true, 0},
        {"second unit stays", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu.Plug(keyboard);
        if (c.secondPlugged) emu.Plug(second);
        ASSERT_EQ(1, kb.connected);
        const HidHandle dead = kb.writeHandle;
        stub.changes.clear();
        // While notifications are held, the unplug and a possible replug both happen before the
        // link hears of either. The link then handles a removal when a matching device is already
        // present again.
        emu.HoldNotifications(true);
        emu.Unplug(keyboard);
        if (c.replugged) emu.Plug(keyboard);
        emu.HoldNotifications(false);

        // The first removal notices that the handles held are gone and opens the
        // record again; nothing after it changes the record.
        ASSERT_FALSE(stub.changes.empty());
        EXPECT_TRUE(stub.changes.front());
        // Several notifications follow for the interfaces, but just one may change the record; a
        // second change would mean it was closed or reopened needlessly.
        EXPECT_EQ(1, std::count(stub.changes.begin(), stub.changes.end(), true));
        // The result still reads 1, as after a plain removal, although the record is open again,
        // so it cannot stand for the connected state.
        EXPECT_EQ(1, link.findDev.lastHotPlugResult);
        ASSERT_EQ(1, kb.connected);
        ASSERT_TRUE(kb.writeHandle && kb.readHandle);
        EXPECT_NE(dead, kb.writeHandle);
        const int unit = c.followed == 0 ? keyboard : second;
        EXPECT_EQ(Upper(emu.InterfacePath(unit, Collection::Commands)), kb.devicePath.str());
        // Clearing the trace first makes the count of one below prove that the new write handle
        // reaches the expected unit.
        emu.ClearTrace(unit);
        EXPECT_EQ(41, kb.writeHandle->SetFeatureReport(report, sizeof report));
        EXPECT_EQ(1u, emu.Commands(unit).size());
        emu.InjectInputReport(unit, {5, 1});
        std::uint8_t input[32];
        // Two bytes were injected, yet the read returns the full input report length of 32.
        EXPECT_EQ(32, kb.readHandle->ReadInputReport(input, sizeof input, 0));

        // Both units are unplugged whichever the case used, so the next case starts with a closed
        // record.
        emu.Unplug(keyboard);
        emu.Unplug(second);
        EXPECT_EQ(0, kb.connected);
    }
}

TEST_F(DiscoveryTest, NotificationsThatNameNoDeviceChangeNothing) {
    // The window is not registered here, so plugging opens nothing. The device is present
    // nevertheless, and a wrongly accepted notification would find something to open.
    emu.Plug(keyboard);
    const std::wstring valid = emu.InterfacePath(keyboard, Collection::Commands);
    struct Case {
        WPARAM event;
        std::uint32_t type;
        std::wstring name;
    };
    // The names fail at different points: empty, cut off after the prefix, a product id one digit
    // short, and a vendor outside the catalogue. The last two carry a good name but the wrong
    // device type or event, so the name alone must not be enough.
    const Case cases[] = {
        {DBT_DEVICEARRIVAL, platform::DBT_DEVTYP_DEVICEINTERFACE, L""},
        {DBT_DEVICEARRIVAL, platform::DBT_DEVTYP_DEVICEINTERFACE, L"\\\\?\\HID#"},
        {DBT_DEVICEARRIVAL, platform::DBT_DEVTYP_DEVICEINTERFACE, L"\\\\?\\HID#VID_1209&PID_A00"},
        {DBT_DEVICEARRIVAL, platform::DBT_DEVTYP_DEVICEINTERFACE, L"\\\\?\\HID#VID_FFFF&PID_A001#x"},
        {DBT_DEVICEARRIVAL, 2, valid},
        {0x0007, platform::DBT_DEVTYP_DEVICEINTERFACE, valid},
    };
    for (const Case& c : cases) {
        platform::DeviceBroadcastInterface header;
        header.deviceType = c.type;
        header.name = c.name;
        EXPECT_FALSE(link.OnDeviceChange(c.event, reinterpret_cast<LPARAM>(&header))) << std::string(c.name.begin(), c.name.end());
    }
    // A null lParam has no header to read and must be turned down like the others.
    EXPECT_FALSE(link.OnDeviceChange(DBT_DEVICEARRIVAL, 0));
    EXPECT_EQ(0, link.Catalog()[0].connected);
    // No virtual time passed, so the notifications were turned down without a wait or retry.
    EXPECT_EQ(0u, clock->TotalSleptMs());
}

TEST_F(DiscoveryTest, CurrentDeviceIsRecordZeroBeforeRecordOne) {
    auto h0 = std::make_shared<StubDevice>();
    auto h1 = std::make_shared<StubDevice>();
    struct Case {
        const char* name;
        size_t records;
        bool c0, c1;
        std::uint8_t slotBefore;
        bool noMsg;
        int index;
        std::uint8_t slot;
        std::optional<std::pair<WPARAM, LPARAM>> message;
        HidHandle handle;
        int online;
    };
    // The slot is the index plus one, and falls back to 1 when no record is connected. The
    // message's first value is 1 when the slot changes or nothing is connected, and 0 when the
    // slot stays: going from slot 2 to record 0 gives 1, while starting at slot 1 gives 0. Record
    // 0 sets the online state to 1, record 1 leaves the planted 5, and no device makes it 0.
    const Case cases[] = {
        {"both, slot changes", 2, true, true, 2, false, 0, 1, {{1, 1}}, h0, 1},
        {"both, slot stays", 2, true, true, 1, false, 0, 1, {{0, 1}}, h0, 1},
        {"record 1 only keeps the online state", 2, false, true, 2, false, 1, 2, {{0, 1}}, h1, 5},
        {"none", 2, false, false, 1, false, -1, 1, {{1, 1}}, h1, 0},
        {"none, quietly", 2, false, false, 2, true, -1, 1, std::nullopt, h1, 0},
        {"empty catalogue", 0, false, false, 2, false, -1, 1, {{1, 1}}, h1, 0},
        {"one record, absent", 1, false, false, 1, false, -1, 1, {{1, 1}}, h1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& catalog = link.Catalog();
        // Two records are always built so both can be filled by index, then the list is cut to the
        // size of the case.
        catalog.assign(2, DeviceRecord{});
        catalog[0].connected = c.c0;
        // Records get their handles even when not connected, so the choice must rest on the
        // connected field.
        catalog[0].writeHandle = h0;
        catalog[1].connected = c.c1;
        catalog[1].writeHandle = h1;
        catalog.resize(c.records);
        // Starting from h1 shows that the write handle is left as it was when no record is
        // connected.
        g_currentWriteHandle.Set(h1, 0);
        g_deviceOnline = 5;
        link.currentDeviceIndex = -1;
        link.currentDeviceSlot = c.slotBefore;
        stub.battery.clear();

        link.SelectCurrentDevice(c.noMsg);
        EXPECT_EQ(c.index, link.currentDeviceIndex);
        EXPECT_EQ(c.index >= 0 ? 1 : 0, link.devicePresent);
        EXPECT_EQ(c.slot, link.currentDeviceSlot);
        EXPECT_EQ(c.handle, g_currentWriteHandle.Get());
        EXPECT_EQ(c.online, g_deviceOnline.load());
        if (c.message) {
            EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{*c.message}), stub.battery);
        } else {
            EXPECT_TRUE(stub.battery.empty());
        }
    }
}

TEST_F(DiscoveryTest, ReaderThreadsStartForConnectedRecordsOnly) {
    // The capture is in place before the threads start, so the line written for each start is
    // counted.
    platform::DiagnosticsCapture capture;
    // Record 1 stays unconnected, so a second start line would mean that the connected field was
    // ignored.
    link.Catalog()[0].connected = 1;
    link.StartReaderThreads();
    const auto texts = capture.Texts();
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), std::string("创建线程")));
}
