#include "device/DeviceLink.h"

#include "device/DeviceGlobals.h"
#include "emulator/Emulator.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"

#include <cstdlib>
#include <cstring>

int ReadDeviceInput(ReaderThreadArg* arg) {
    std::unique_ptr<ReaderThreadArg> own(arg);
    if (own && own->link) own->link->ReaderEnded(own->index);
    return 0;
}

DeviceLink::~DeviceLink() {
    for (auto& [index, t] : threads_) {
        if (t.joinable()) t.join();
    }
}

void DeviceLink::InitDeviceLink(HWND window) {
    mainWnd = window;
    findDev.hidClassGuid = HidClassGuid();
    findDev.LoadDeviceCatalog();
    deviceListSnapshot = findDev.catalog;
    platform::GetDeviceNotifier().Register(mainWnd);
}

void DeviceLink::SelectCurrentDevice(bool noMsg) {
    const auto& catalog = findDev.catalog;
    devicePresent = 0;
    std::uint8_t slot;
    bool changed;
    // A catalogue shorter than two records simply has fewer candidates.
    if (!catalog.empty() && catalog[0].connected) {
        currentDeviceIndex = 0;
        devicePresent = 1;
        g_currentWriteHandle.Set(catalog[0].writeHandle, catalog[0].DevType);
        g_deviceOnline = 1;
        slot = 1;
        changed = slot != currentDeviceSlot;
    } else if (catalog.size() > 1 && catalog[1].connected) {
        currentDeviceIndex = 1;
        devicePresent = 1;
        g_currentWriteHandle.Set(catalog[1].writeHandle, catalog[1].DevType);
        slot = 2;
        changed = slot != currentDeviceSlot;
    } else {
        g_deviceOnline = 0;
        slot = 1;
        changed = true;
    }
    currentDeviceSlot = slot;
    if (!noMsg) SendMessage(mainWnd, WM_KeyboardBatteryMessage, changed ? 1 : 0, 1);
}

bool DeviceLink::ReaderRunning(int index) const {
    return index >= 0 && static_cast<size_t>(index) < readers_.size() && readers_[index] && readers_[index]->running.load();
}

void DeviceLink::ReaderEnded(int index) {
    if (index >= 0 && static_cast<size_t>(index) < readers_.size() && readers_[index]) readers_[index]->running = false;
}

void DeviceLink::StartReaderThreads() {
    const auto& catalog = findDev.catalog;
    if (readers_.size() < catalog.size()) readers_.resize(catalog.size());
    // Readers that ended are joined here, so finished threads do not pile up.
    std::erase_if(threads_, [this](auto& entry) {
        if (ReaderRunning(entry.first)) return false;
        if (entry.second.joinable()) entry.second.join();
        return true;
    });
    for (size_t i = 0; i < catalog.size(); ++i) {
        if (!catalog[i].connected) continue;
        if (!readers_[i]) readers_[i] = std::make_shared<ReaderSlot>();
        if (readers_[i]->running.exchange(true)) continue;   // one reader per record
        OutputDebugString(L"创建线程");
        threads_.emplace_back(static_cast<int>(i), std::thread(ReadDeviceInput, new ReaderThreadArg{this, static_cast<int>(i)}));
    }
}

bool DeviceLink::OnDeviceChange(WPARAM event, LPARAM header) {
    DeviceChangeRecord change{event, reinterpret_cast<const platform::DeviceBroadcastInterface*>(header)};
    return findDev.OnDeviceChange(change);
}

bool InstallDeviceBackendsFromEnvironment() {
    const char* devices = std::getenv("PERICONF_DEVICES");
    if (!devices || std::strcmp(devices, "emulated") != 0) return false;
    emulator::InstallEmulatedDevices();
    return true;
}
