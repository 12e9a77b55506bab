#include "device/DeviceLink.h"

#include "device/DeviceGlobals.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

int ReadDeviceInput(ReaderThreadArg* arg) {
    std::unique_ptr<ReaderThreadArg> own(arg);
    if (!own || !own->slot) return 0;
    ReaderSlot& slot = *own->slot;
    std::array<std::uint8_t, INPUT_REPORT_BUFFER> buffer{};
    const std::size_t length = std::clamp<std::size_t>(own->readLength, 1, buffer.size());
    // Without a read handle there is nothing to wait for; the record gets a new
    // reader once it is opened again.
    while (own->readHandle && !slot.stop) {
        const int n = own->readHandle->ReadInputReport(buffer.data(), length, -1);
        OutputDebugString(L"input\n");
        // The HID layer fails a read only when the device is gone, for good.
        if (n < 0) break;
        // A short report is no report: zero padding would read as "every button
        // released", profile 0 and, from a receiver, "offline".
        if (n > 0 && static_cast<std::size_t>(n) < length) {
            OutputDebugString(L"input report shorter than " + std::to_wstring(length) + L" bytes ignored\n");
        } else if (n > 0) {
            DeviceLink* link = own->link;
            const int index = own->index;
            RunOnWindowThread(own->mainWnd, [&] {
                if (!slot.stop) link->DecodeReport(index, buffer.data(), static_cast<std::size_t>(n));
            });
        }
        Sleep(2);
    }
    slot.running = false;
    return 0;
}

DeviceLink::~DeviceLink() {
    for (auto& [slot, t] : threads_) slot->stop = true;
    for (auto& [slot, t] : threads_) {
        if (!t.joinable()) continue;
        if (slot->running) t.detach();
        else t.join();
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
    auto& catalog = findDev.catalog;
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
        // A record opened anew holds another device than before: it is met as a
        // new connection (status, then the full apply's tag comparison).
        changed = slot != currentDeviceSlot || std::exchange(catalog[0].openedAnew, false);
    } else if (catalog.size() > 1 && catalog[1].connected) {
        currentDeviceIndex = 1;
        devicePresent = 1;
        g_currentWriteHandle.Set(catalog[1].writeHandle, catalog[1].DevType);
        slot = 2;
        changed = slot != currentDeviceSlot || std::exchange(catalog[1].openedAnew, false);
    } else {
        g_deviceOnline = 0;
        slot = 1;
        changed = true;
    }
    currentDeviceSlot = slot;
    if (!noMsg) SendMessage(mainWnd, WM_KeyboardBatteryMessage, changed ? 1 : 0, 1);
}

bool DeviceLink::ReaderRunning(int index) const {
    return index >= 0 && static_cast<size_t>(index) < readers_.size() && readers_[index] && readers_[index]->running.load() &&
           !readers_[index]->stop.load();
}

void DeviceLink::DecodeReport(int index, const std::uint8_t* report, std::size_t length) {
    if (!readerHost || index < 0 || static_cast<size_t>(index) >= decoders_.size() || !decoders_[index]) return;
    decoders_[index]->Decode(report, length, *readerHost);
}

void DeviceLink::StartReaderThreads() {
    const auto& catalog = findDev.catalog;
    if (readers_.size() < catalog.size()) readers_.resize(catalog.size());
    if (decoders_.size() < catalog.size()) decoders_.resize(catalog.size());
    // Readers that ended are joined here, so finished threads do not pile up.
    std::erase_if(threads_, [](auto& entry) {
        if (entry.first->running) return false;
        if (entry.second.joinable()) entry.second.join();
        return true;
    });
    for (size_t i = 0; i < catalog.size(); ++i) {
        const DeviceRecord& record = catalog[i];
        auto& slot = readers_[i];
        // A reader whose record went away, or was opened anew, holds a handle
        // that is no longer the record's: it ends, and the record may get a new one.
        if (slot && slot->running && (!record.connected || record.readHandle.get() != slot->device)) slot->stop = true;
        if (!record.connected) continue;
        if (slot && slot->running && !slot->stop) continue;   // one reader per record
        slot = std::make_shared<ReaderSlot>();
        slot->running = true;
        if (!decoders_[i]) {
            decoders_[i] = std::make_unique<InputReportDecoder>(static_cast<int>(i), record.DevType, record.isUSB != 0, record.DevFolder);
        }
        slot->device = record.readHandle.get();
        auto* arg = new ReaderThreadArg{this, static_cast<int>(i), mainWnd, slot, record.readHandle,
                                        record.caps.InputReportByteLength ? record.caps.InputReportByteLength : INPUT_REPORT_BUFFER};
        OutputDebugString(L"创建线程");
        threads_.emplace_back(slot, std::thread(ReadDeviceInput, arg));
    }
}

bool DeviceLink::OnDeviceChange(WPARAM event, LPARAM header) {
    DeviceChangeRecord change{event, reinterpret_cast<const platform::DeviceBroadcastInterface*>(header)};
    return findDev.OnDeviceChange(change);
}
