#include "emulator/Emulator.h"

#include <cstdlib>

namespace emulator {

// Kept apart from Emulator.cpp so that tests which never install the emulator do
// not need the platform's backend registry.
void Emulator::Install() {
    if (restore_) return;
    platform::HidBackend* backend = &platform::GetHidBackend();
    platform::DeviceNotifier* notifier = &platform::GetDeviceNotifier();
    platform::SetHidBackend(backend_.get());
    platform::SetDeviceNotifier(notifier_.get());
    restore_ = [backend, notifier] {
        platform::SetHidBackend(backend);
        platform::SetDeviceNotifier(notifier);
    };
}

Emulator& InstallEmulatedDevices() {
    // Never destroyed: reader threads may still hold handles while the process ends.
    static Emulator* emulator = [] {
        auto* e = new Emulator;
        DeviceSetup keyboard;
        keyboard.kind = DeviceKind::Keyboard;
        keyboard.vendorId = kDevVendorId;
        keyboard.productId = kDevKeyboardProductId;
        keyboard.product = kDevKeyboardProduct;
        DeviceSetup mouse;
        mouse.kind = DeviceKind::Mouse;
        mouse.vendorId = kDevVendorId;
        mouse.productId = kDevMouseProductId;
        mouse.product = kDevMouseProduct;
        if (const char* state = std::getenv("PERICONF_EMULATOR_STATE"); state && *state) e->UseStateFile(state);
        e->Plug(e->AddDevice(keyboard));
        e->Plug(e->AddDevice(mouse));
        e->Install();
        return e;
    }();
    return *emulator;
}

} // namespace emulator
