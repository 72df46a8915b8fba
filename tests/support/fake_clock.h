// FakeClock: an Env whose clock moves only when a thread sleeps on it or the test moves it, so a
// wait of fifteen seconds passes at once and can still be measured to the millisecond. Files go
// to the operating system. Put it in place with platform::ScopedEnv; thread-safe.
//
// A sleep returns after `realPauseMicroseconds` of real time (none by default): enough for a
// poll loop to give a real peer (the simulator as its own process) time to change its state.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/env.h"

namespace k2test {

class FakeClock : public ZK_CORE::platform::EnvWrapper {
  public:
    // Starts at the real wall-clock second, on a monotonic clock far from zero.
    FakeClock();
    // Starts at `wallStartSeconds` since 1970-01-01 00:00 UTC, for a test that checks the text
    // of a time.
    explicit FakeClock(std::int64_t wallStartSeconds);

    std::int64_t monotonicMilliseconds() override;
    std::int64_t wallSeconds() override;
    // The fake wall-clock time in UTC (the tests need no time zone).
    ZK_CORE::platform::LocalTime localTime() override;
    void sleepMilliseconds(std::uint32_t milliseconds) override;

    // Moves the clock on without sleeping.
    void advance(std::int64_t milliseconds);
    // Fake milliseconds since construction.
    std::int64_t elapsed() const;
    // How many sleeps there were.
    std::uint64_t sleeps() const;
    void setRealPauseMicroseconds(std::uint32_t microseconds);

  private:
    const std::int64_t wallStart_;
    std::atomic<std::int64_t> elapsed_{0};
    std::atomic<std::uint64_t> sleeps_{0};
    std::atomic<std::uint32_t> realPause_{0};
};

}  // namespace k2test
