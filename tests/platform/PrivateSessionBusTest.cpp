/*
 * Checks that the private test bus really is separate: clients connected to it see each other,
 * desktop services do not answer on it, and its address stops working once the object is
 * destroyed.
 */
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <string>

namespace {

using testsupport::PrivateSessionBus;

// Whether `name` has an owner, asked of the bus itself.
bool HasOwner(sd_bus* bus, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Stays 0 when the call fails, so an error reads as no owner.
    int has = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error, &reply, "s", name) >= 0) {
        sd_bus_message_read(reply, "b", &has);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return has != 0;
}

TEST(PrivateSessionBus, PeersMeetOnItAndNothingElseIsOnIt) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Ok()) << bus.Error();
    EXPECT_EQ(bus.Address().rfind("unix:", 0), 0u) << bus.Address();
    // An unset variable is compared as an empty string, since building a std::string from a null
    // pointer is undefined.
    EXPECT_NE(bus.Address(), std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : ""));

    auto a = bus.Connect();
    auto b = bus.Connect();
    ASSERT_TRUE(a && b);
    ASSERT_GE(sd_bus_request_name(a.get(), "org.example.Peer", 0), 0);
    // Asked through the second connection, which shows that both are on the same bus.
    EXPECT_TRUE(HasOwner(b.get(), "org.example.Peer"));
    // No service is started on demand, so a desktop service never answers here.
    EXPECT_FALSE(HasOwner(b.get(), "org.kde.StatusNotifierWatcher"));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    EXPECT_LT(sd_bus_call_method(b.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.DBus.Peer", "Ping", &error, nullptr, ""), 0);
    sd_bus_error_free(&error);
}

TEST(PrivateSessionBus, EndsWithTheObject) {
    // Copied out because the address is needed after the bus object is gone.
    std::string address;
    {
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.Ok()) << bus.Error();
        address = bus.Address();
    }
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_new(&raw), 0);
    testsupport::SdBusPtr client(raw);
    sd_bus_set_address(raw, address.c_str());
    sd_bus_set_bus_client(raw, 1);
    // Starting has to connect to the address, which must fail now that nothing listens there.
    EXPECT_LT(sd_bus_start(raw), 0);
}

} // namespace
