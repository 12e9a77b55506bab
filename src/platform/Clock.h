#pragma once
// Every pause, timeout and timer of the program goes through one clock, so that
// tests can replace real time with a virtual one and never sleep.
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() = 0;          // monotonic milliseconds
    virtual void SleepMs(std::uint32_t ms) = 0;
};

class RealClock final : public Clock {
public:
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t ms) override;
};

// Time moves only when told: Advance() by a test, or SleepMs(), which returns at
// once after moving the time forward by the pause (so a 50 ms pause per report
// costs nothing but is still counted). Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::uint64_t startMs = 1000000);
    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t ms) override;
    void Advance(std::uint64_t ms);
    std::uint64_t TotalSleptMs() const;   // sum of all SleepMs pauses
    std::uint64_t SleepCount() const;
private:
    mutable std::mutex mutex_;
    std::uint64_t now_;
    std::uint64_t slept_ = 0;
    std::uint64_t sleeps_ = 0;
};

// The clock in force. Defaults to a RealClock. SetClock(nullptr) restores it.
// The caller keeps ownership of a clock it sets.
Clock& GetClock();
void SetClock(Clock* clock);

// Called whenever the virtual time moves, so that waiting message loops wake to
// deliver timers that became due. Set by the message layer.
void SetClockAdvanceListener(std::function<void()> listener);
void NotifyClockAdvanced();

// RAII: installs a VirtualClock for the life of the object (tests).
class ScopedVirtualClock {
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    VirtualClock& operator*() { return clock_; }
    VirtualClock* operator->() { return &clock_; }
private:
    VirtualClock clock_;
};

} // namespace platform

// The program's own pause: always through the clock in force.
void Sleep(std::uint32_t ms);
std::uint64_t GetTickCount64();
