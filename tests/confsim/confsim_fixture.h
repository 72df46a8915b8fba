// The configuration client against the simulator as a real process (support/staged_sim_test.h),
// with helpers to read the journal.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conf/conf_exception.h"
#include "driver/install_driver_layers.h"
#include "support/staged_sim_test.h"

namespace k2test {

class ConfSimTest : public StagedSimTest {
  public:
    ConfSimTest() { ZK_CORE::DTC::installDriverLayers(); }

    // The journal events called `name` whose fields include `fields`.
    std::vector<nlohmann::json> events(const std::string& name,
                                       const nlohmann::json& fields = nlohmann::json::object());
    // The words of every shell command run so far.
    std::vector<std::vector<std::string>> shellWords();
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
