#include "utilities/u_time.h"

#include <regex>

#include <gtest/gtest.h>

#include "support/fresh_process.h"

using namespace ZK_CORE;

// Before the process's first capture, so in a process of its own.
TEST(uTime, InvalidBeforeFirstCapture) {
    if (k2test::ranInFreshProcess()) return;
    char out[32] = "untouched";
    EXPECT_EQ(uTime().format(out, 0, "%H"), nullptr);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(uTime().format(nullptr, 10, "%H"), nullptr);
    EXPECT_EQ(uTime().format(out, sizeof out, "%H"), out);
    EXPECT_STREQ(out, "Invalid time");
    EXPECT_EQ(uTime::dayOfYear(), 0);
    char small[5];
    uTime().format(small, sizeof small, "%H");
    EXPECT_STREQ(small, "Inva");
}

TEST(uTime, MillisecondConversions) {
    uTime time = uTime::capture({2026, 12, 2, 18, 9, 5, 3, 7});
    char out[64];
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"%H:%M:%S:%s | ", "09:05:03:007 | "},
        {"%#s", "7"},
        {"%s-%s", "007-007"},
        {"%m/%d/%y %H:%M:%S:%s | ", "12/18/26 09:05:03:007 | "},
        {"%m/%d/%y | ", "12/18/26 | "},
        {" ", " "},
        {"%a %j", "Tue 352"},
        {"%#s/%s/%#s", "7/007/7"},
        // More conversions than a cached stamp keeps are formatted directly.
        {"%s%s%s%s%s%s%s%s%s", "007007007007007007007007007"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(time.format(out, sizeof out, c.format), c.expected) << c.format;
    }
}

TEST(uTime, DayOfYearUsesLeapMonthsForYearsDivisibleByFour) {
    uTime::capture({2024, 3, 5, 1, 0, 0, 0, 0});
    // Days count from 0: January's 31 and February's 29 precede March 1.
    EXPECT_EQ(uTime::dayOfYear(), 60);
    uTime::capture({2025, 3, 6, 1, 0, 0, 0, 0});
    EXPECT_EQ(uTime::dayOfYear(), 59);
    uTime::capture({2100, 3, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(uTime::dayOfYear(), 60) << "every fourth year counts as a leap year";
}

TEST(uTime, DayOfYearOfEveryMonthsLastDay) {
    const int leap[12] = {30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    const int common[12] = {30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364};
    const int lastDay[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
        uTime::capture({2024, month, 0, lastDay[month - 1], 0, 0, 0, 0});
        EXPECT_EQ(uTime::dayOfYear(), leap[month - 1]) << "2024-" << month;
        const int day = month == 2 ? 28 : lastDay[month - 1];
        uTime::capture({2025, month, 0, day, 0, 0, 0, 0});
        EXPECT_EQ(uTime::dayOfYear(), common[month - 1]) << "2025-" << month;
    }
}

TEST(uTime, ResultThatDoesNotFitIsEmpty) {
    uTime time = uTime::capture({2026, 1, 4, 2, 3, 4, 5, 6});
    char out[8];
    // Three times "006" is nine characters, plus the terminator.
    EXPECT_STREQ(time.format(out, sizeof out, "%s%s%s"), "") << "expansion needs 10 characters";
    EXPECT_STREQ(time.format(out, sizeof out, "%Y-%m-%d"), "") << "strftime result too long";
    EXPECT_STREQ(time.format(out, sizeof out, "%H:%M"), "03:04");
}

TEST(uTime, NowCapturesTheClock) {
    char out[64];
    uTime::now().format(out, sizeof out, "%m/%d/%y %H:%M:%S:%s");
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d)")))
        << out;
}
