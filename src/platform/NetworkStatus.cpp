/*
 * Asks NetworkManager for its connectivity state over the system bus and folds the number into
 * three answers. The stored property is read first, and a fresh check is requested when that
 * leaves the answer unknown. Every query opens and closes its own connection, so nothing is shared
 * between callers.
 */
#include "platform/NetworkStatus.h"

#include <systemd/sd-bus.h>

#include <cstdint>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kPath = "/org/freedesktop/NetworkManager";
constexpr const char* kInterface = "org.freedesktop.NetworkManager";
// NMConnectivityState
constexpr std::uint32_t NM_CONNECTIVITY_UNKNOWN = 0;
constexpr std::uint32_t NM_CONNECTIVITY_FULL = 4;

Connectivity FromState(std::uint32_t state) {
    if (state == NM_CONNECTIVITY_FULL) return Connectivity::Connected;
    // A number above the known range counts as unknown, not as offline.
    if (state == NM_CONNECTIVITY_UNKNOWN || state > NM_CONNECTIVITY_FULL) return Connectivity::Unknown;
    return Connectivity::NotConnected;   // none, portal, limited
}

} // namespace

Connectivity QueryConnectivity(int timeoutMs) {
    sd_bus* bus = nullptr;
    // DBUS_SYSTEM_BUS_ADDRESS names another system bus where one is set.
    if (sd_bus_open_system(&bus) < 0 || !bus) return Connectivity::Unknown;
    // The library counts in microseconds, so 3000 becomes 3000000. Zero or less becomes 1 ms,
    // because zero would select the library's default timeout.
    sd_bus_set_method_call_timeout(bus, static_cast<std::uint64_t>(timeoutMs > 0 ? timeoutMs : 1) * 1000);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t state = NM_CONNECTIVITY_UNKNOWN;
    Connectivity answer = Connectivity::Unknown;
    if (sd_bus_get_property_trivial(bus, kService, kPath, kInterface, "Connectivity", &error, 'u', &state) >= 0) {
        answer = FromState(state);
    }
    sd_bus_error_free(&error);
    if (answer == Connectivity::Unknown) {
        // Not checked yet: ask for a check (it may be refused without permission).
        sd_bus_message* reply = nullptr;
        // Reset after the free above so that the second call starts with an empty error.
        error = SD_BUS_ERROR_NULL;
        if (sd_bus_call_method(bus, kService, kPath, kInterface, "CheckConnectivity", &error, &reply, "") >= 0 &&
            sd_bus_message_read(reply, "u", &state) > 0) {
            answer = FromState(state);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
    }
    // Reached on every path once the bus is open, as this releases the connection.
    sd_bus_flush_close_unref(bus);
    return answer;
}

} // namespace platform
