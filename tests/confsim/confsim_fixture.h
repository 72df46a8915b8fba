// The configuration client against the simulator as a real process: a private temporary folder
// (the simulator's staging folder "/tmp/", host files, the ECOM log), the simulator started with
// the options a test names, the adapter pointed at it, and helpers to read the journal.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conf/conf_exception.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace k2test {

class ConfSimTest : public testing::Test {
  public:
    static constexpr const char* kUrl = "kestrel:0";

    ConfSimTest() {
        setenv("TMPDIR", temp_.path().c_str(), 1);
        // A DTC that stops answering ends a call instead of hanging the test.
        setenv("KESTREL_DTC_WAIT_MS", "10000", 1);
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

    // The journal events called `name` whose fields include `fields`.
    std::vector<nlohmann::json> events(const std::string& name,
                                       const nlohmann::json& fields = nlohmann::json::object());
    // The words of every shell command run so far.
    std::vector<std::vector<std::string>> shellWords();

    TempDir temp_;
    std::unique_ptr<SimProcess> sim_;
};

// Runs `action`, expecting a CONF::Exception with `code` and the whole text `what`.
template <typename Action>
void expectConfError(Action action, int code, const std::string& what) {
    try {
        action();
        ADD_FAILURE() << "no exception; expected " << what;
    } catch (const ZK_CORE::DTC::CONF::Exception& error) {
        EXPECT_EQ(error.code(), code) << error.what();
        EXPECT_EQ(std::string(error.what()), what);
    }
}

}  // namespace k2test
