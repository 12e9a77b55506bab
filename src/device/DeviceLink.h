#pragma once
// The main window's part of the device link: the device finder it owns, the
// current-device choice and the reader threads. The main window forwards its
// InitDeviceLink, SelectCurrentDevice and StartReaderThreads here.
#include "device/DeviceReader.h"
#include "device/FindDev.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

inline constexpr UINT WM_KeyboardBatteryMessage = 2067;   // the main window's WM_KeyboardBattery

class DeviceLink;

// A reader's life: running until its body returns; stop asks it to end at its
// next report (its record was removed or opened anew).
struct ReaderSlot {
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    const platform::HidDevice* device = nullptr;   // the handle it reads; for comparison only
};

// Handed to each reader thread, which owns it. The handle is the reader's own
// reference, so a removal never closes it under a blocked read.
struct ReaderThreadArg {
    DeviceLink* link = nullptr;
    int index = 0;
    HWND mainWnd = nullptr;
    std::shared_ptr<ReaderSlot> slot;
    HidHandle readHandle;
    std::size_t readLength = INPUT_REPORT_BUFFER;
};

// Reader thread body, one per connected record: reads input reports until the
// device goes away and has each decoded on the main window's thread.
int ReadDeviceInput(ReaderThreadArg* arg);

class DeviceLink {
public:
    DeviceLink() = default;
    // Stops the readers; those still blocked in a read are left to end on their
    // own (they touch nothing of this object any more).
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    void InitDeviceLink(HWND mainWnd);
    void SelectCurrentDevice(bool noMsg);
    void StartReaderThreads();
    // WM_DEVICECHANGE: true when a record changed.
    bool OnDeviceChange(WPARAM event, LPARAM header);

    std::vector<DeviceRecord>& Catalog() { return findDev.catalog; }
    bool ReaderRunning(int index) const;
    // On the main window's thread: one report of record index, read by its reader.
    void DecodeReport(int index, const std::uint8_t* report, std::size_t length);

    // Set by the main window before the first reader starts.
    std::unique_ptr<ReaderHost> readerHost;

    FindDev findDev;
    HWND mainWnd = nullptr;
    int devicePresent = 0;
    int currentDeviceIndex = 0;
    std::uint8_t currentDeviceSlot = 2;
    std::vector<DeviceRecord> deviceListSnapshot;

private:
    std::vector<std::shared_ptr<ReaderSlot>> readers_;                     // the live reader by record
    std::vector<std::unique_ptr<InputReportDecoder>> decoders_;            // kept across readers
    std::vector<std::pair<std::shared_ptr<ReaderSlot>, std::thread>> threads_;
};
