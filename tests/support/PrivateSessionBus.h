#pragma once
// A D-Bus session bus of the test's own: a dbus-daemon started on a socket in a
// temporary folder, with a configuration that activates no services, so that
// nothing of the machine's desktop appears on it and nothing of the test reaches
// the machine's bus. The daemon is ended with the object.
#include "support/TestHarness.h"

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>

#include <sys/types.h>

struct sd_bus;

namespace testsupport {

struct SdBusUnref {
    void operator()(sd_bus* bus) const;
};
using SdBusPtr = std::unique_ptr<sd_bus, SdBusUnref>;

class PrivateSessionBus {
public:
    PrivateSessionBus();   // starts the daemon; Ok() says whether it runs
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool Ok() const { return !address_.empty(); }
    // The bus address ("unix:path=...,guid=..."), as DBUS_SESSION_BUS_ADDRESS holds it.
    const std::string& Address() const { return address_; }
    // "DBUS_SESSION_BUS_ADDRESS=<address>", for ProgramProcess::Start.
    std::string EnvEntry() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }
    // A new client connection to this bus (Hello done), for the test's own peers;
    // nullptr when it could not connect.
    SdBusPtr Connect() const;
    // Why the daemon did not start, when it did not.
    const std::string& Error() const { return error_; }

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
    std::string error_;
};

// Runs the queued work (incoming calls, replies, signals) of each bus until
// `done` holds or `limit` passed; true when done held. The wait is on the buses'
// descriptors, never a sleep.
bool PumpOnce(std::initializer_list<sd_bus*> buses, int waitMs);   // false on a bus error

template <class Pred>
bool PumpUntil(std::initializer_list<sd_bus*> buses, Pred done,
               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end || !PumpOnce(buses, 50)) {
            return done();
        }
    }
    return true;
}

} // namespace testsupport
