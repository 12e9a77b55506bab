#pragma once
// The emulated devices' memory as a JSON document (format in README.md), so an
// emulated device keeps what it was written across program starts, as hardware
// does, and black-box runs can read what a device holds.
#include "emulator/Emulator.h"

#include <nlohmann/json.hpp>

#include <string>

namespace emulator {

// The key of a device in the file: kind and ids, "#<n>" added for the n-th
// further device with the same ones.
std::string StateKey(const DeviceSetup& setup, int sameBefore);

nlohmann::json StateToJson(const DeviceSetup& setup, const DeviceState& state);
// Fills state from a device's object; a member that is missing, of the wrong
// type or of the wrong size keeps the value state had (the factory default).
void StateFromJson(const nlohmann::json& object, DeviceState& state);

} // namespace emulator
