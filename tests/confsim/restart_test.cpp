// restart against the simulator: procedure 6 or "init 6 &", the DTC down for its quiet period
// (or until an open fails, with a quiet period of 0, for at most 10 s), the reconnect and the
// clock set in the form "YYYY/MM/DD hh:mm:ss"; the other users' references survive it.
//
// The host side runs on a FakeClock: its waits are measured in fake milliseconds and pass at
// once. The simulator keeps real time, so the loops that ask it something (the wait for it to go
// down, the reconnect) pause for real between their tries.
#include <regex>

#include "conf/conf_connection.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "confsim/confsim_fixture.h"
#include "platform/environment.h"
#include "support/fake_clock.h"

using ZK_CORE::DTC::CONF::confReferenceCount;
using ZK_CORE::DTC::CONF::Manager;
using ZK_CORE::DTC::CONF::Vars;
using Phase = Manager::RestartPhase;

namespace k2test {
namespace {

// 2009-02-13 23:31:30 UTC: far from the real time, so a clock taken from the real one shows.
constexpr std::int64_t kFakeStart = 1234567890;
// Real pauses per fake sleep: short while the host waits on its own clock (the simulator only
// has to take in the restart), longer while it asks the simulator, which changes in real time.
constexpr std::uint32_t kOwnWaitPauseUs = 1000;
constexpr std::uint32_t kPollPauseUs = 10000;

// A restart in fake time, a FakeClock of its own in place: each phase the restart reported with the
// fake time, the journal's open count and the clock text at that moment.
class FakeTimeRestart {
  public:
    struct Seen {
        Phase phase;
        uint32_t secondsLeft;
        std::int64_t ms;
        size_t opens;
        std::string clock;
    };

    explicit FakeTimeRestart(ConfSimTest& test) : test_(test), inPlace_(clock_) {
        clock_.setRealPauseMicroseconds(kOwnWaitPauseUs);
    }

    // Restarts through `manager`, recording its phases.
    void restart(Manager& manager) {
        seen_.clear();
        manager.setRestartProgress([this](Phase phase, uint32_t secondsLeft) {
            if (phase == Phase::waitingForDown || phase == Phase::reconnecting)
                clock_.setRealPauseMicroseconds(kPollPauseUs);
            seen_.push_back({phase, secondsLeft, clock_.elapsed(), test_.events("open").size(),
                             Manager::clockText()});
        });
        manager.restart();
        manager.setRestartProgress(nullptr);
    }
    // What was recorded at the first report of `phase`; fails the test when there was none.
    const Seen& at(Phase phase) const {
        for (const Seen& s : seen_)
            if (s.phase == phase) return s;
        ADD_FAILURE() << "no phase " << static_cast<int>(phase);
        static const Seen none{};
        return none;
    }
    bool reported(Phase phase) const {
        for (const Seen& s : seen_)
            if (s.phase == phase) return true;
        return false;
    }
    // The seconds left of every quiet-period report, in order.
    std::vector<uint32_t> countDown() const {
        std::vector<uint32_t> left;
        for (const Seen& s : seen_)
            if (s.phase == Phase::quiet) left.push_back(s.secondsLeft);
        return left;
    }
    // Restarts through `manager` and checks the clock the DTC was given afterwards: the fake
    // local time when the restart set it.
    void restartAndCheckClock(Manager& manager) {
        const std::string before = Manager::clockText();
        restart(manager);
        const std::string after = Manager::clockText();
        const auto writes = test_.events("variables_written");
        ASSERT_EQ(writes.size(), 1u);
        ASSERT_EQ(writes[0]["variables"].size(), 1u);
        const std::string time = writes[0]["variables"]["time"];
        EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")))
            << time;
        // The form sorts as the time does.
        EXPECT_LE(before, time);
        EXPECT_LE(time, after);
        EXPECT_EQ(time.substr(0, 11), "2009/02/13 ");
        EXPECT_EQ(time, at(Phase::clockSet).clock);
        EXPECT_EQ(test_.sim().control("var get time"), "ok " + time);
    }

    // As restartAndCheckClock, with the configuration log on; answers what it wrote.
    std::string restartLogged(Manager& manager) {
        ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
        testing::internal::CaptureStderr();
        restartAndCheckClock(manager);
        return testing::internal::GetCapturedStderr();
    }

  private:
    ConfSimTest& test_;
    FakeClock clock_{kFakeStart};
    ZK_CORE::platform::ScopedEnv inPlace_;
    std::vector<Seen> seen_;
};

TEST_F(ConfSimTest, RestartWithAQuietPeriodWaitsItOutAndSetsTheClock) {
    start({"--quiet-period", "1"});
    FakeTimeRestart fake(*this);
    Manager manager(kUrl);
    Vars other(kUrl);
    ASSERT_EQ(confReferenceCount(), 2u);
    fake.restartAndCheckClock(manager);
    EXPECT_EQ(confReferenceCount(), 2u);
    // Between n and n + 1 seconds, counted down, without asking the DTC meanwhile.
    const std::int64_t waited = fake.at(Phase::reconnecting).ms - fake.at(Phase::sent).ms;
    EXPECT_GE(waited, 1000);
    EXPECT_LE(waited, 2000);
    EXPECT_EQ(fake.countDown(), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(fake.at(Phase::reconnecting).opens, fake.at(Phase::sent).opens);

    const auto restarts = events("restart");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0]["via"], "procedure 6");
    EXPECT_EQ(restarts[0]["down_ms"], 1000);
    EXPECT_FALSE(events("close", {{"reason", "restart"}}).empty());
    EXPECT_EQ(events("restarted").size(), 1u);
    other.read();  // the shared connection works again for every user
    EXPECT_EQ(other.lookup("epkRev"), "1.6.0.0");
}

// The host asks every 100 ms of its clock (10 ms of real time here): the DTC stays down long
// enough to be seen gone.
TEST_F(ConfSimTest, RestartWithQuietPeriodZeroWaitsUntilTheDtcGoesDown) {
    start({"--quiet-period", "0", "--reboot-ms", "500"});
    FakeTimeRestart fake(*this);
    Manager manager(kUrl);
    const std::string log = fake.restartLogged(manager);
    EXPECT_NE(log.find("dtc comms now deactivated\n"), std::string::npos) << log;
    EXPECT_NE(log.find("set time to "), std::string::npos) << log;
    EXPECT_FALSE(events("open", {{"refused", "the DTC is restarting"}}).empty());
    EXPECT_LT(fake.at(Phase::down).ms - fake.at(Phase::waitingForDown).ms, Manager::kDownBoundMs);
    EXPECT_FALSE(fake.reported(Phase::downNotSeen));
}

// A DTC back at once is never seen gone: the host asks for 10 s of its clock, then reconnects.
TEST_F(ConfSimTest, RestartWithQuietPeriodZeroWaitsAtMostTheBound) {
    start({"--quiet-period", "0", "--reboot-ms", "0"});
    FakeTimeRestart fake(*this);
    Manager manager(kUrl);
    const std::string log = fake.restartLogged(manager);
    EXPECT_NE(log.find("dtc comms not seen deactivated within 10 s, reconnecting\n"),
              std::string::npos)
        << log;
    const std::int64_t waited = fake.at(Phase::downNotSeen).ms - fake.at(Phase::waitingForDown).ms;
    EXPECT_GE(waited, 10000);
    EXPECT_LE(waited, 10000 + Manager::kDownPollMs);
    EXPECT_FALSE(fake.reported(Phase::down));
    // It asked, each time with an open of its own.
    EXPECT_GT(fake.at(Phase::downNotSeen).opens, fake.at(Phase::waitingForDown).opens);
}

TEST_F(ConfSimTest, RestartBelow160SendsInit6ToTheShell) {
    start({"--epk-rev", "1.5.0.0", "--quiet-period", "1"});
    FakeTimeRestart fake(*this);
    Manager manager(kUrl);
    fake.restartAndCheckClock(manager);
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
// 0 the host asks until the DTC is down.
TEST_F(ConfSimTest, RestartTakesANegativeOrUnreadableQuietPeriodAsZero) {
    for (const char* period : {"-1", "abc"}) {
        SCOPED_TRACE(period);
        start({"--var", std::string("_quietPeriod=") + period, "--reboot-ms", "500"});
        FakeTimeRestart fake(*this);
        Manager manager(kUrl);
        const std::string log = fake.restartLogged(manager);
        EXPECT_NE(log.find("dtc comms now deactivated\n"), std::string::npos) << log;
        EXPECT_TRUE(fake.countDown().empty());
    }
}

// Without "_quietPeriod" the host waits 15 seconds before it tries again, and does not ask.
TEST_F(ConfSimTest, RestartWithoutAQuietPeriodWaitsFifteenSeconds) {
    start({"--unset", "_quietPeriod", "--reboot-ms", "0"});
    FakeTimeRestart fake(*this);
    Manager manager(kUrl);
    fake.restartAndCheckClock(manager);
    ASSERT_EQ(events("restart").size(), 1u);
    const std::int64_t waited = fake.at(Phase::reconnecting).ms - fake.at(Phase::sent).ms;
    EXPECT_GE(waited, 15000);
    EXPECT_LE(waited, 16000);
    EXPECT_EQ(fake.countDown(),
              (std::vector<uint32_t>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(fake.at(Phase::reconnecting).opens, fake.at(Phase::sent).opens);
    EXPECT_TRUE(events("open", {{"refused", "the DTC is restarting"}}).empty());
}

// A FakeClock that, while the DTC fails clock writes, notes how many had failed at each sleep,
// and mends the DTC after the third.
class FailingWritesClock : public FakeClock {
  public:
    explicit FailingWritesClock(ConfSimTest& test) : FakeClock(kFakeStart), test_(test) {}
    void sleepMilliseconds(std::uint32_t milliseconds) override {
        FakeClock::sleepMilliseconds(milliseconds);
        const size_t failed = test_.events("fault", {{"procedure", 1}}).size();
        pauses.push_back({failed, milliseconds});
        if (failed == 3 && !mended) mended = test_.sim().control("fail off") == "ok";
    }
    // Per sleep: the clock writes failed before it, and its length.
    std::vector<std::pair<size_t, std::uint32_t>> pauses;
    bool mended = false;

  private:
    ConfSimTest& test_;
};

// A clock write that keeps failing is retried after the same pause as a refused reconnect: a
// few reopens a second, not thousands.
TEST_F(ConfSimTest, RestartRetriesAFailingClockWriteWithAPause) {
    start({"--quiet-period", "1", "--fail-procedure", "1"});
    FailingWritesClock failing(*this);
    failing.setRealPauseMicroseconds(kPollPauseUs);
    ZK_CORE::platform::ScopedEnv inPlace(failing);
    Manager manager(kUrl);
    manager.restart();
    ASSERT_TRUE(failing.mended);
    // Each failed write was followed by the pause of a refused reconnect before the next try.
    for (size_t failed = 1; failed <= 3; ++failed) {
        SCOPED_TRACE(failed);
        bool paused = false;
        for (const auto& [before, ms] : failing.pauses)
            if (before == failed && ms == 100) paused = true;
        EXPECT_TRUE(paused);
    }
    // One reopen per failed write and one for the write that went through.
    const int down = events("restart")[0]["seq"].get<int>();
    int reopened = 0;
    for (auto& open : events("open"))
        reopened += open["seq"].get<int>() > down && !open.contains("refused");
    EXPECT_EQ(reopened, 4);
    EXPECT_EQ(sim().control("fail off"), "ok");
    EXPECT_EQ(events("variables_written").size(), 1u) << "the write that went through";
}

// The wait and the clock text of the DTC come from the Env: a wait ends once n + 1 seconds of
// its wall clock have begun, and the text is its local time.
TEST(ManagerClock, WaitSecondsAndClockTextTakeTheEnvsTime) {
    const struct {
        std::int64_t intoTheSecond;
        uint32_t seconds;
        std::int64_t waited;
    } rows[] = {{0, 0, 1000}, {0, 3, 4000}, {500, 3, 3500}, {999, 0, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.intoTheSecond * 100 + row.seconds);
        FakeClock clock(kFakeStart);
        ZK_CORE::platform::ScopedEnv inPlace(clock);
        clock.advance(row.intoTheSecond);
        Manager::waitSeconds(row.seconds);
        EXPECT_EQ(clock.elapsed() - row.intoTheSecond, row.waited);
    }
    FakeClock clock(kFakeStart);
    ZK_CORE::platform::ScopedEnv inPlace(clock);
    clock.advance(3 * 3600 * 1000 + 999);
    EXPECT_EQ(Manager::clockText(), "2009/02/14 02:31:30");
}

}  // namespace
}  // namespace k2test
