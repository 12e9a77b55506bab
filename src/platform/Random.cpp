/*
 * Supplies random bytes and integers from the kernel or, while a seed is set, from one shared
 * Mersenne Twister, and builds GUIDs from them. The mutex guards the generator, so a repeatable
 * sequence also needs the callers to come in the same order. The kernel path runs outside the
 * lock.
 */
#include "platform/Random.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <sys/random.h>

namespace platform {
namespace {

std::mutex g_mutex;
std::optional<std::mt19937> g_seeded;

void OsRandom(std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // May deliver fewer bytes than asked, so the loop continues from where it stopped.
        ssize_t n = getrandom(out + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;   // no getrandom (old kernel, seccomp): use the library's source
        }
    }
    if (done < size) {
        std::random_device rd;
        // Fills just the remainder and keeps the bytes the kernel already gave.
        for (; done < size; ++done) out[done] = static_cast<std::uint8_t>(rd());
    }
}

} // namespace

void RandomBytes(void* out, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(out);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_seeded) {
            // Each byte uses up one 32-bit output and takes its top eight bits, so four bytes
            // advance the generator by four, while RandomU32 advances it by one.
            for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>((*g_seeded)() >> 24);
            return;
        }
    }
    OsRandom(p, size);
}

std::uint32_t RandomU32() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_seeded) return static_cast<std::uint32_t>((*g_seeded)());
    }
    std::uint32_t v = 0;
    OsRandom(reinterpret_cast<std::uint8_t*>(&v), sizeof v);
    return v;
}

void SetRandomSeed(std::optional<std::uint32_t> seed) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Setting the same seed again restarts the sequence.
    if (seed) g_seeded.emplace(*seed);
    else g_seeded.reset();
}

bool operator==(const Guid& a, const Guid& b) { return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }

Guid CreateGuid() {
    Guid g;
    RandomBytes(g.bytes, sizeof g.bytes);
    // The version sits in the high nibble of the third field, which is stored
    // little-endian, so in byte 7; the variant in byte 8.
    g.bytes[7] = static_cast<std::uint8_t>((g.bytes[7] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF.
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

std::wstring GuidToString(const Guid& guid) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    // Bytes in text order: the first three fields are little-endian.
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::wstring s = L"{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += L'-';
        // Bytes 00 01 02 03 at the start of the GUID come out as 03020100.
        std::uint8_t b = guid.bytes[kOrder[i]];
        s += kHex[b >> 4];
        s += kHex[b & 0x0F];
    }
    s += L'}';
    return s;
}

} // namespace platform
