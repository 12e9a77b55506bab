/*
 * Checks how HidNodeTable shares opened device nodes between handles, using fake HidNodeOpen
 * objects instead of hardware. An opener callback counts how often a node is really opened, and
 * the table decides when to call it. The first test holds a read waiting in one thread while
 * another handle transfers reports; the second checks sharing, reopening after a failure, and an
 * opener that yields nothing.
 */
#include "platform/HidNode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

using namespace platform;

// A node open whose read waits until the test lets it go, as a hidraw read
// waits for input on an idle device.
struct Gate {
    // Guards the flags and counters below, which the test thread and the reader thread both use.
    std::mutex mutex;
    std::condition_variable changed;
    bool readerWaiting = false;
    bool released = false;
    int opens = 0;
    int transfers = 0;
};

class GatedOpen final : public HidNodeOpen {
public:
    explicit GatedOpen(Gate& gate) : gate_(gate) {}
    int SetFeatureReport(const std::uint8_t*, std::size_t length) override { return Count(length); }
    int GetFeatureReport(std::uint8_t*, std::size_t length) override { return Count(length); }
    int WriteOutputReport(const std::uint8_t*, std::size_t length) override { return Count(length); }
    const HidDeviceInfo& Info() const override { return info_; }
    int ReadInputReport(std::uint8_t* data, std::size_t, int) override {
        std::unique_lock lock(gate_.mutex);
        gate_.readerWaiting = true;
        // The wait gives up the mutex while it sleeps, so Count can take it and transfers can
        // finish during the read.
        gate_.changed.notify_all();
        // Bounded only so that a regression fails instead of hanging the run.
        if (!gate_.changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate_.released; })) return -1;
        data[0] = 5;
        return 1;
    }

private:
    int Count(std::size_t length) {
        std::lock_guard lock(gate_.mutex);
        ++gate_.transfers;
        return static_cast<int>(length);
    }
    Gate& gate_;
    HidDeviceInfo info_;
};

TEST(HidNode, AWaitingReaderDoesNotHoldUpTransfersOnTheSameNode) {
    Gate gate;
    HidNodeTable table;
    const HidNodeOpener opener = [&gate]() -> std::unique_ptr<HidNodeOpen> {
        std::lock_guard lock(gate.mutex);
        ++gate.opens;
        return std::make_unique<GatedOpen>(gate);
    };
    HidDeviceInfo events, commands;
    events.path = L"events";
    commands.path = L"commands";
    auto reader = table.Open("hidraw3", events, opener);
    auto transfers = table.Open("hidraw3", commands, opener);
    ASSERT_TRUE(reader && transfers);

    std::thread thread([&] {
        std::uint8_t report[32] = {};
        EXPECT_EQ(1, reader->ReadInputReport(report, sizeof report, -1));
    });
    {
        std::unique_lock lock(gate.mutex);
        // Without this wait the transfers could run before the read has begun, and the test would
        // pass without any overlap.
        gate.changed.wait(lock, [&] { return gate.readerWaiting; });
    }
    // The reader waits; a status request and its answer go through meanwhile.
    std::uint8_t packet[41] = {6};
    EXPECT_EQ(41, transfers->SetFeatureReport(packet, sizeof packet));
    EXPECT_EQ(41, transfers->GetFeatureReport(packet, sizeof packet));
    {
        std::lock_guard lock(gate.mutex);
        EXPECT_EQ(2, gate.transfers);
        EXPECT_EQ(2, gate.opens);   // one open for transfers, one for reading
        // Set under the mutex so the reader can't miss it between testing the flag and going to
        // sleep. The join must follow, since the thread uses locals of this test.
        gate.released = true;
    }
    gate.changed.notify_all();
    thread.join();
    // GatedOpen's own info has an empty path, so "commands" can only come from what was passed to
    // Open for this handle.
    EXPECT_EQ(transfers->Info().path, L"commands");
}

TEST(HidNode, AFailedNodeIsOpenedAfreshAndASoundOneIsShared) {
    int opens = 0;
    struct FailingOpen final : HidNodeOpen {
        int SetFeatureReport(const std::uint8_t*, std::size_t) override { return -1; }
        int GetFeatureReport(std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
        int ReadInputReport(std::uint8_t*, std::size_t, int) override { return 0; }
        int WriteOutputReport(const std::uint8_t*, std::size_t) override { return -1; }
        const HidDeviceInfo& Info() const override { return info; }
        HidDeviceInfo info;
    };
    HidNodeTable table;
    const HidNodeOpener opener = [&]() -> std::unique_ptr<HidNodeOpen> {
        ++opens;
        return std::make_unique<FailingOpen>();
    };
    auto first = table.Open("n", {}, opener);
    auto second = table.Open("n", {}, opener);
    // Two handles with the same key cause one open. The second open in the test above therefore
    // belongs to reading, not to the second handle.
    EXPECT_EQ(1, opens);
    std::uint8_t b[41] = {6};
    EXPECT_EQ(-1, first->SetFeatureReport(b, sizeof b));
    // The failed transfer on first makes the table drop the shared open for new callers, though
    // first and second are still held. This call therefore raises the count to 2.
    auto third = table.Open("n", {}, opener);
    EXPECT_EQ(2, opens);
    EXPECT_EQ(41, third->GetFeatureReport(b, sizeof b));
    EXPECT_FALSE(table.Open("m", {}, [] { return std::unique_ptr<HidNodeOpen>(); }));
}

} // namespace
