#pragma once
// The operating system's random source, and GUIDs made from it. Tests can make
// the values repeatable with a ScopedRandomSeed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

std::uint32_t RandomU32();
void RandomBytes(void* out, std::size_t size);

// A GUID in its in-memory layout: a 32-bit, two 16-bit little-endian fields,
// then eight bytes.
struct Guid {
    std::uint8_t bytes[16] = {};
    friend bool operator==(const Guid& a, const Guid& b);
};

Guid CreateGuid();   // random, version 4
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::wstring GuidToString(const Guid& guid);

// While a seed is set, every value comes from a generator started with it, so
// that a test sees the same sequence each run. nullopt returns to the OS source.
void SetRandomSeed(std::optional<std::uint32_t> seed);

class ScopedRandomSeed {
public:
    explicit ScopedRandomSeed(std::uint32_t seed) { SetRandomSeed(seed); }
    ~ScopedRandomSeed() { SetRandomSeed(std::nullopt); }
    ScopedRandomSeed(const ScopedRandomSeed&) = delete;
    ScopedRandomSeed& operator=(const ScopedRandomSeed&) = delete;
};

} // namespace platform
