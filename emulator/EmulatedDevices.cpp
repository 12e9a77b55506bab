#include "emulator/Emulator.h"

namespace emulator {

Emulator& InstallEmulatedDevices() {
    // Never destroyed: reader threads may still hold handles while the process ends.
    static Emulator* emulator = [] {
        auto* e = new Emulator;
        DeviceSpec keyboard;
        keyboard.kind = DeviceKind::Keyboard;
        keyboard.vendorId = kDevVendorId;
        keyboard.productId = kDevKeyboardProductId;
        keyboard.product = kDevKeyboardProduct;
        DeviceSpec mouse;
        mouse.kind = DeviceKind::Mouse;
        mouse.vendorId = kDevVendorId;
        mouse.productId = kDevMouseProductId;
        mouse.product = kDevMouseProduct;
        e->Plug(e->AddDevice(keyboard));
        e->Plug(e->AddDevice(mouse));
        e->Install();
        return e;
    }();
    return *emulator;
}

} // namespace emulator
