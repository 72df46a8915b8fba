// The EMU_ functions against the simulator as a real process: the driver's module directory is a
// folder of the test (set as the library's load step would set it), holding a firmware image and
// FPGA images written by the test; the simulator stages into a folder of its own. A recording
// bring-up observer sees every step. Each test runs its body in a fresh process it starts
// (support/fresh_process.h): the driver keeps its connections and module list for the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/bringup_observer.h"
#include "frontend/test_images.h"
#include "platform/platform.h"
#include "support/staged_sim_test.h"

namespace k2test {

// Every step reported, as "name" when it starts and "name ok|failed" when it ends, with details.
class RecordingObserver : public ZK_CORE::DTC::BringupObserver {
  public:
    struct Step {
        ZK_CORE::DTC::BringupStep step;
        bool started;
        bool ok;
        std::string detail;
    };
    void stepStarted(ZK_CORE::DTC::BringupStep step, const char* detail) override;
    void stepEnded(ZK_CORE::DTC::BringupStep step, bool ok, const char* detail) override;
    // The names of the steps that ended, in order, each followed by " failed" when it failed.
    std::vector<std::string> ended() const;
    void clear() { steps.clear(); }

    std::vector<Step> steps;
    // Runs as a step starts, before the driver carries it out.
    std::function<void(ZK_CORE::DTC::BringupStep)> beforeStep;
};

class FrontendSimTest : public StagedSimTest {
  public:
    FrontendSimTest();
    ~FrontendSimTest() override;

    // Starts the simulator waiting for its firmware, with `options` besides.
    void startWaiting(std::vector<std::string> options = {});
    // The driver's module directory and a file in it.
    std::string modules() const { return temp_.file("driver"); }
    std::string module(const std::string& name) const {
        return modules() + ZK_CORE::platform::kPathSeparator + name;
    }
    // Journal events of `name` whose fields include `fields`.
    std::vector<nlohmann::json> events(const std::string& name,
                                       const nlohmann::json& fields = nlohmann::json::object());

    RecordingObserver observer;
};

// Runs `action` with standard output captured and answers what it printed.
std::string printedBy(const std::function<void()>& action);

}  // namespace k2test
