/*
 * Lets the program's time be replaced: Sleep and GetTickCount64 go through GetClock(), which gives
 * the clock set by SetClock or else a steady real one. A virtual clock moves just when it is told
 * to, so its sleeps return without waiting. Moving it or changing clocks calls one shared
 * listener, which lets waiting code check its deadlines again.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// Leaked on purpose: detached threads may still read the clock during exit.
RealClock& DefaultClock() {
    static RealClock* clock = new RealClock;
    return *clock;
}

// Null stands for the default clock. The clock is not owned here, so it must outlive its use.
std::atomic<Clock*> g_clock{nullptr};

struct ListenerSlot {
    std::mutex mutex;
    std::function<void()> listener;
};

ListenerSlot& Listener() {
    static ListenerSlot* slot = new ListenerSlot;
    return *slot;
}

} // namespace

std::uint64_t RealClock::NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::SleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

VirtualClock::VirtualClock(std::uint64_t startMs) : now_(startMs) {}

std::uint64_t VirtualClock::NowMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

// Counts as slept time and as one sleep, while Advance moves the time alone.
void VirtualClock::SleepMs(std::uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += ms;
        slept_ += ms;
        ++sleeps_;
    }
    // Outside our lock: listeners take the message layer's lock, which itself
    // reads the clock.
    NotifyClockAdvanced();
}

void VirtualClock::Advance(std::uint64_t ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ += ms;
    }
    NotifyClockAdvanced();
}

std::uint64_t VirtualClock::TotalSleptMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slept_;
}

std::uint64_t VirtualClock::SleepCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
}

Clock& GetClock() {
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : DefaultClock();
}

void SetClock(Clock* clock) {
    g_clock.store(clock, std::memory_order_release);
    // Waiting loops computed their deadlines with the old clock.
    NotifyClockAdvanced();
}

void SetClockAdvanceListener(std::function<void()> listener) {
    auto& slot = Listener();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.listener = std::move(listener);
}

void NotifyClockAdvanced() {
    std::function<void()> listener;
    {
        auto& slot = Listener();
        std::lock_guard<std::mutex> lock(slot.mutex);
        // The listener is copied and called after the lock is released, so it may itself call
        // SetClockAdvanceListener without a deadlock.
        listener = slot.listener;
    }
    if (listener) listener();
}

ScopedVirtualClock::ScopedVirtualClock() { SetClock(&clock_); }

ScopedVirtualClock::~ScopedVirtualClock() {
    // A clock installed since then is left in place. Otherwise the default clock returns, not the
    // one set before.
    if (&GetClock() == &clock_) SetClock(nullptr);
}

} // namespace platform

void Sleep(std::uint32_t ms) { platform::GetClock().SleepMs(ms); }

std::uint64_t GetTickCount64() { return platform::GetClock().NowMs(); }
