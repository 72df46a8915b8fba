// A test against the simulator as a real process with a staging folder of its own: a private
// temporary folder (the simulator's folder that stands for the DTC's "/tmp/", host files, the
// ECOM log), the simulator started with the options a test names and the adapter pointed at it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace k2test {

class StagedSimTest : public testing::Test {
  public:
    static constexpr const char* kUrl = "kestrel:0";

    StagedSimTest() {
        ZK_CORE::platform::setEnvironment("TMPDIR", temp_.path());
        // A DTC that stops answering ends a call instead of hanging the test.
        ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "10000");
    }

    // Starts the simulator with `options` and its staging folder in the test's folder.
    void start(std::vector<std::string> options = {}) {
        options.insert(options.end(), {"--staging", staging()});
        sim_ = std::make_unique<SimProcess>(std::move(options));
        sim_->exportAddress();
    }
    SimProcess& sim() { return *sim_; }

    // The host folder that stands for the DTC's "/tmp/", and one file in it.
    std::string staging() const { return temp_.file("staging"); }
    std::string staged(const std::string& name) const { return staging() + "/" + name; }
    // A file on the host side.
    std::string local(const std::string& name) const { return temp_.file(name); }

    TempDir temp_;
    std::unique_ptr<SimProcess> sim_;
};

}  // namespace k2test
