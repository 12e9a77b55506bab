#pragma once
// The device side of the command protocol, independent of the transport: one
// 41-byte command report in, state changed or an answer prepared. The HID face
// (Emulator.cpp) and a later BLE text face both feed it. Not thread-safe; the
// emulator's lock guards it.
#include "emulator/Emulator.h"

#include <cstdint>
#include <vector>

namespace emulator {

class Firmware {
public:
    explicit Firmware(const DeviceSetup& setup);

    // report: the whole feature report, id included (kFeatureReportSize bytes).
    // Returns false when the packet is malformed and was ignored. Every packet
    // replaces the prepared answer: a read prepares a new one, anything else
    // leaves none.
    bool Receive(const std::uint8_t* report, std::size_t length);
    // The prepared answer report (41 bytes), cleared by taking it; empty if none.
    std::vector<std::uint8_t> TakeAnswer();

    void Reset();   // factory defaults; a prepared answer is dropped

    const DeviceSetup& Setup() const { return setup_; }
    DeviceState& State() { return state_; }
    const DeviceState& State() const { return state_; }

private:
    bool Write(std::uint8_t cmd, std::uint8_t sub, std::size_t offset, const std::uint8_t* data, std::size_t length);
    bool Read(std::uint8_t cmd, std::uint8_t sub, std::size_t offset, std::size_t length, std::uint8_t* out);
    // Raw byte areas of the current profile; nullptr when cmd/sub names none.
    std::uint8_t* Area(std::uint8_t cmd, std::uint8_t sub, std::size_t* size);
    std::vector<std::uint8_t> ConfigBytes(std::uint8_t sub) const;
    bool StoreConfig(std::uint8_t sub, const std::vector<std::uint8_t>& bytes);

    DeviceSetup setup_;
    DeviceState state_;
    std::vector<std::uint8_t> answer_;
};

} // namespace emulator
