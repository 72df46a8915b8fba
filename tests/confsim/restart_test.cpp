// restart against the simulator: procedure 6 or "init 6 &", the DTC down for its quiet period
// (or until an open fails, with a quiet period of 0), the reconnect and the clock set in the
// form "YYYY/MM/DD hh:mm:ss"; the other users' references survive it.
#include <chrono>
#include <regex>
#include <thread>

#include "conf/conf_connection.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "confsim/confsim_fixture.h"
#include "platform/environment.h"

using ZK_CORE::DTC::CONF::confReferenceCount;
using ZK_CORE::DTC::CONF::Manager;
using ZK_CORE::DTC::CONF::Vars;

namespace k2test {
namespace {

// Restarts through `manager` and checks the clock the DTC was given afterwards.
void restartAndCheckClock(ConfSimTest& test, Manager& manager) {
    const std::string before = Manager::clockText();
    manager.restart();
    const std::string after = Manager::clockText();
    const auto writes = test.events("variables_written");
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0]["variables"].size(), 1u);
    const std::string time = writes[0]["variables"]["time"];
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"))) << time;
    // The form sorts as the time does.
    EXPECT_LE(before, time);
    EXPECT_LE(time, after);
    EXPECT_EQ(test.sim().control("var get time"), "ok " + time);
}

TEST_F(ConfSimTest, RestartWithAQuietPeriodWaitsItOutAndSetsTheClock) {
    start({"--quiet-period", "1"});
    Manager manager(kUrl);
    Vars other(kUrl);
    ASSERT_EQ(confReferenceCount(), 2u);
    restartAndCheckClock(*this, manager);
    EXPECT_EQ(confReferenceCount(), 2u);

    const auto restarts = events("restart");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0]["via"], "procedure 6");
    EXPECT_EQ(restarts[0]["down_ms"], 1000);
    EXPECT_FALSE(events("close", {{"reason", "restart"}}).empty());
    EXPECT_EQ(events("restarted").size(), 1u);
    other.read();  // the shared connection works again for every user
    EXPECT_EQ(other.lookup("epkRev"), "1.6.0.0");
}

TEST_F(ConfSimTest, RestartWithQuietPeriodZeroWaitsUntilTheDtcGoesDown) {
    // The host probes once a second: the DTC must stay down longer than a probe takes to come.
    start({"--quiet-period", "0", "--reboot-ms", "2500"});
    Manager manager(kUrl);
    ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
    testing::internal::CaptureStderr();
    restartAndCheckClock(*this, manager);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("dtc comms now deactivated\n"), std::string::npos) << log;
    EXPECT_NE(log.find("set time to "), std::string::npos) << log;
    EXPECT_FALSE(events("open", {{"refused", "the DTC is restarting"}}).empty());
}

TEST_F(ConfSimTest, RestartBelow160SendsInit6ToTheShell) {
    start({"--epk-rev", "1.5.0.0", "--quiet-period", "1"});
    Manager manager(kUrl);
    restartAndCheckClock(*this, manager);
    const auto shell = events("shell", {{"procedure", 4}});
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0]["words"], (nlohmann::json{"init", "6"}));
    EXPECT_EQ(shell[0]["background"], true);
    EXPECT_EQ(events("restart")[0]["via"], "shell");
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// "_quietPeriod" is read with the string conversions: a negative period counts as 0 (cast to
// unsigned it once meant a wait of 136 years), and so does a text without digits, as 'abc'. With
// 0 the host probes once a second until the DTC is down.
TEST_F(ConfSimTest, RestartTakesANegativeOrUnreadableQuietPeriodAsZero) {
    for (const char* period : {"-1", "abc"}) {
        SCOPED_TRACE(period);
        start({"--var", std::string("_quietPeriod=") + period, "--reboot-ms", "2500"});
        Manager manager(kUrl);
        ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
        testing::internal::CaptureStderr();
        restartAndCheckClock(*this, manager);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("dtc comms now deactivated\n"), std::string::npos) << log;
    }
}

// Without "_quietPeriod" the host waits 15 seconds before it tries again, and does not probe.
TEST_F(ConfSimTest, RestartWithoutAQuietPeriodWaitsFifteenSeconds) {
    start({"--unset", "_quietPeriod"});
    Manager manager(kUrl);
    restartAndCheckClock(*this, manager);
    const auto restarts = events("restart");
    ASSERT_EQ(restarts.size(), 1u);
    const int down = restarts[0]["ms"].get<int>();
    int reopened = -1;
    for (auto& open : events("open"))
        if (open["ms"].get<int>() > down && reopened < 0) reopened = open["ms"].get<int>();
    EXPECT_GE(reopened - down, 15000);
    EXPECT_TRUE(events("open", {{"refused", "the DTC is restarting"}}).empty());
}

// A clock write that keeps failing is retried after the same pause as a refused reconnect: a
// few reopens a second, not thousands.
TEST_F(ConfSimTest, RestartRetriesAFailingClockWriteWithAPause) {
    start({"--quiet-period", "1", "--fail-procedure", "1"});
    Manager manager(kUrl);
    std::thread mend([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        sim().control("fail off");
    });
    manager.restart();
    mend.join();
    const int down = events("restart")[0]["ms"].get<int>();
    int opens = 0;
    for (auto& open : events("open")) opens += open["ms"].get<int>() > down;
    // About 2 seconds of retries, one per 100 ms pause at most.
    EXPECT_GE(opens, 2);
    EXPECT_LE(opens, 30);
    EXPECT_EQ(sim().control("fail off"), "ok");
    EXPECT_EQ(events("variables_written").size(), 1u) << "the write that went through";
}

}  // namespace
}  // namespace k2test
