#pragma once
// The main window's part of the device link: the device finder it owns, the
// current-device choice and the reader threads. The main window forwards its
// InitDeviceLink, SelectCurrentDevice and StartReaderThreads here.
#include "device/FindDev.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

inline constexpr UINT WM_KeyboardBatteryMessage = 2067;   // the main window's WM_KeyboardBattery

class DeviceLink;

struct ReaderThreadArg {
    DeviceLink* link = nullptr;
    int index = 0;
};

// Reader thread body: one per connected record. Input handling is not wired yet,
// so the reader ends at once and the record may get a new reader later.
int ReadDeviceInput(ReaderThreadArg* arg);

class DeviceLink {
public:
    DeviceLink() = default;
    ~DeviceLink();   // joins the reader threads
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    void InitDeviceLink(HWND mainWnd);
    void SelectCurrentDevice(bool noMsg);
    void StartReaderThreads();
    // WM_DEVICECHANGE: true when a record changed.
    bool OnDeviceChange(WPARAM event, LPARAM header);

    std::vector<DeviceRecord>& Catalog() { return findDev.catalog; }
    bool ReaderRunning(int index) const;
    void ReaderEnded(int index);

    FindDev findDev;
    HWND mainWnd = nullptr;
    int devicePresent = 0;
    int currentDeviceIndex = 0;
    std::uint8_t currentDeviceSlot = 2;
    std::vector<DeviceRecord> deviceListSnapshot;

private:
    struct ReaderSlot {
        std::atomic<bool> running{false};
    };
    std::vector<std::shared_ptr<ReaderSlot>> readers_;
    std::vector<std::pair<int, std::thread>> threads_;   // by record index
};

// PERICONF_DEVICES=emulated installs the emulated development devices as the HID
// backend and notifier; otherwise the system's stay. True when emulated.
bool InstallDeviceBackendsFromEnvironment();
