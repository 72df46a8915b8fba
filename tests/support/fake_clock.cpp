/*
 * Both clocks and the calendar time derive from one atomic count of elapsed milliseconds, so they
 * move together. Sleeping and advance() both add to that count, but only sleeping is tallied.
 */
#include "support/fake_clock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace k2test {
namespace {
constexpr std::int64_t kMonotonicStart = 1'000'000'000;
}  // namespace

FakeClock::FakeClock() : wallStart_(static_cast<std::int64_t>(std::time(nullptr))) {}

FakeClock::FakeClock(std::int64_t wallStartSeconds) : wallStart_(wallStartSeconds) {}

std::int64_t FakeClock::monotonicMilliseconds() { return kMonotonicStart + elapsed(); }

std::int64_t FakeClock::wallSeconds() { return wallStart_ + elapsed() / 1000; }

ZK_CORE::platform::LocalTime FakeClock::localTime() {
    // Read once, so that another thread's sleep cannot split seconds from milliseconds: 1999
    // elapsed gives wallStart_ + 1 and 999 ms.
    const std::int64_t now = elapsed();
    const std::time_t seconds = static_cast<std::time_t>(wallStart_ + now / 1000);
    // std::gmtime shares one result between callers.
    static std::mutex calendar;
    std::tm parts{};
    {
        std::lock_guard<std::mutex> hold(calendar);
        parts = *std::gmtime(&seconds);
    }
    // std::tm counts years from 1900 and months from 0; the weekday passes unchanged, 0 being
    // Sunday.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<int>(now % 1000)};
}

void FakeClock::sleepMilliseconds(std::uint32_t milliseconds) {
    sleeps_.fetch_add(1);
    // Fake time moves before the real pause, so other threads see the new time while this one
    // still waits.
    elapsed_.fetch_add(milliseconds);
    const std::uint32_t pause = realPause_.load();
    if (pause != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
    else
        std::this_thread::yield();
}

void FakeClock::advance(std::int64_t milliseconds) { elapsed_.fetch_add(milliseconds); }

std::int64_t FakeClock::elapsed() const { return elapsed_.load(); }

std::uint64_t FakeClock::sleeps() const { return sleeps_.load(); }

void FakeClock::setRealPauseMicroseconds(std::uint32_t microseconds) {
    realPause_.store(microseconds);
}

}  // namespace k2test
