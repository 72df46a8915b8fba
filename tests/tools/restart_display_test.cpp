// What kestrel2 says while a restart waits: the tool's own display of the phases, run in this
// process against the simulator on a fake clock, so that the driver's 10 s wait for a DTC that
// is never seen gone passes at once (the child-process tests show the rest of the command).
#include <cstdio>
#include <string>

#include "conf/conf_manager.h"
#include "driver/install_driver_layers.h"
#include "restart_wait.h"
#include "support/fake_clock.h"
#include "support/staged_sim_test.h"

namespace k2test {
namespace {

using ZK_CORE::DTC::CONF::Manager;

class RestartDisplayTest : public StagedSimTest {
  public:
    RestartDisplayTest() { ZK_CORE::DTC::installDriverLayers(); }

    // Restarts the DTC showing the phases as a log (not a terminal), and answers what was shown.
    std::string restartShown() {
        Manager manager(kUrl);
        const std::string path = local("screen.txt");
        std::FILE* screen = std::fopen(path.c_str(), "w+");
        if (!screen) {
            ADD_FAILURE() << "cannot open " << path;
            return {};
        }
        kestrel2_tool::restartShowingProgress(manager, screen, false);
        std::string shown;
        std::rewind(screen);
        for (int c = std::fgetc(screen); c != EOF; c = std::fgetc(screen))
            shown += static_cast<char>(c);
        std::fclose(screen);
        return shown;
    }
};

// The DTC is back at once and never seen gone: after the bound the tool says so and goes on.
TEST_F(RestartDisplayTest, ADtcNeverSeenGoneIsSaidAfterTheBound) {
    start({"--var", "_quietPeriod=-1", "--reboot-ms", "0"});
    FakeClock clock;
    clock.setRealPauseMicroseconds(2000);
    ZK_CORE::platform::ScopedEnv inPlace(clock);
    EXPECT_EQ(restartShown(),
              "restart: restart sent to the DTC\n"
              "restart: waiting for the DTC to go away (at most 10 s)\n"
              "restart: the DTC was not seen going away within 10 s; reconnecting anyway\n"
              "restart: waiting for the DTC to answer again\n"
              "restart: the DTC is back and its clock is set\n");
    EXPECT_GE(clock.elapsed(), Manager::kDownBoundMs);
    EXPECT_EQ(sim().events("variables_written").size(), 1u);
}

}  // namespace
}  // namespace k2test
