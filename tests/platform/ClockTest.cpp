/*
 * Checks that Sleep and GetTickCount64 follow the virtual clock while a ScopedVirtualClock is
 * alive, and the real one afterwards.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, VirtualSleepAdvancesTimeAtOnceAndIsCounted) {
    platform::ScopedVirtualClock clock;
    const std::uint64_t start = GetTickCount64();

    Sleep(50);
    Sleep(50);
    Sleep(0);
    clock->Advance(1000);   // not a sleep

    // 50 + 50 + 0 slept and 1000 advanced; Sleep(0) still counts as a sleep.
    EXPECT_EQ(GetTickCount64() - start, 1100u);
    EXPECT_EQ(clock->TotalSleptMs(), 100u);
    EXPECT_EQ(clock->SleepCount(), 3u);
}

TEST(Clock, ScopedVirtualClockRestoresRealTime) {
    {
        platform::ScopedVirtualClock clock;
        EXPECT_EQ(&platform::GetClock(), &*clock);
    }
    EXPECT_NE(dynamic_cast<platform::RealClock*>(&platform::GetClock()), nullptr);
    // The real clock is monotonic.
    const std::uint64_t a = GetTickCount64();
    EXPECT_GE(GetTickCount64(), a);
}

} // namespace
