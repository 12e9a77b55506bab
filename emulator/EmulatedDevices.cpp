/*
 * Swaps the process's HID backend and device notifier for an emulator's own, and builds the
 * development line of one cable device and one receiver. The process-wide emulator is created on
 * the first request for a line, with both devices plugged, and reused afterwards.
 */
#include "emulator/Emulator.h"

#include <cstdlib>

namespace emulator {

// Kept apart from Emulator.cpp so that tests which never install the emulator do
// not need the platform's backend registry.
void Emulator::Install() {
    // Going on while installed would record this emulator's own backend as the one to restore.
    if (restore_) return;
    platform::HidBackend* backend = &platform::GetHidBackend();
    platform::DeviceNotifier* notifier = &platform::GetDeviceNotifier();
    platform::SetHidBackend(backend_.get());
    platform::SetDeviceNotifier(notifier_.get());
    // Holds plain pointers, so the previous backend and notifier must outlive the installation.
    restore_ = [backend, notifier] {
        platform::SetHidBackend(backend);
        platform::SetDeviceNotifier(notifier);
    };
}

LineSetups DevelopmentLine(ProductLine line) {
    LineSetups l;
    const bool keyboard = line == ProductLine::Keyboard;
    l.cable.kind = keyboard ? DeviceKind::Keyboard : DeviceKind::Mouse;
    l.cable.vendorId = kDevVendorId;
    l.cable.productId = keyboard ? kDevKeyboardProductId : kDevMouseProductId;
    l.cable.product = keyboard ? kDevKeyboardProduct : kDevMouseProduct;
    l.receiver = l.cable;
    l.receiver.productId = keyboard ? kDevKeyboardReceiverProductId : kDevMouseReceiverProductId;
    l.receiver.product = keyboard ? kDevKeyboardReceiverProduct : kDevMouseReceiverProduct;
    l.receiver.receiver = true;
    return l;
}

std::pair<int, int> AddDevelopmentLine(Emulator& emulator, ProductLine line) {
    const LineSetups l = DevelopmentLine(line);
    const int cable = emulator.AddDevice(l.cable);
    return {cable, emulator.AddDevice(l.receiver)};
}

Emulator& InstallEmulatedDevices(ProductLine line) {
    // Never destroyed: reader threads may still hold handles while the process ends.
    static Emulator* emulators[2] = {};
    Emulator*& e = emulators[line == ProductLine::Mouse ? 1 : 0];
    if (!e) {
        e = new Emulator;
        if (const char* state = std::getenv("PERICONF_EMULATOR_STATE"); state && *state) e->UseStateFile(state);
        const auto [cable, receiver] = AddDevelopmentLine(*e, line);
        // Nobody has registered a window with this new emulator yet, so both arrivals are dropped;
        // the host finds the devices by enumerating.
        e->Plug(cable);
        e->Plug(receiver);
    }
    e->Install();
    return *e;
}

} // namespace emulator
