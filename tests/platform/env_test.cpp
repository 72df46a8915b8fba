// The Env seam: the one in place is the real one unless a test puts its own there, a ScopedEnv
// gives back exactly the one it found, and a wrapper forwards to its target.
#include "platform/env.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace platform = ZK_CORE::platform;

namespace {

// Nested replacements come off in the reverse order, each restoring the one before it.
TEST(Env, ScopedEnvRestoresTheOneBeforeItNested) {
    EXPECT_EQ(&platform::env(), &platform::realEnv());
    k2test::FakeClock outer;
    k2test::FakeClock inner;
    {
        platform::ScopedEnv first(outer);
        EXPECT_EQ(&platform::env(), &outer);
        {
            platform::ScopedEnv second(inner);
            EXPECT_EQ(&platform::env(), &inner);
        }
        EXPECT_EQ(&platform::env(), &outer);
    }
    EXPECT_EQ(&platform::env(), &platform::realEnv());
}

// A wrapper forwards to the Env it was given, not to the real one; what it overrides stays its.
TEST(Env, AWrapperForwardsToItsTarget) {
    k2test::FakeClock clock(1234567890);
    platform::EnvWrapper wrapper(clock);
    wrapper.sleepMilliseconds(2500);
    EXPECT_EQ(clock.elapsed(), 2500);
    EXPECT_EQ(clock.sleeps(), 1u);
    EXPECT_EQ(wrapper.wallSeconds(), 1234567892);
    EXPECT_EQ(wrapper.monotonicMilliseconds(), clock.monotonicMilliseconds());
    const platform::LocalTime t = wrapper.localTime();
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds,
                                t.dayOfWeek}),
              (std::vector<int>{2009, 2, 13, 23, 31, 32, 500, 5}));
}

}  // namespace
