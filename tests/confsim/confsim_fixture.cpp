// Journal helpers of the configuration tests (see confsim_fixture.h).
#include "confsim/confsim_fixture.h"

namespace k2test {

// Turns the simulator's journal into lists that a test can compare, so checks rest on what the DTC
// saw. Both helpers fetch the journal again on each call and keep nothing between calls.
std::vector<nlohmann::json> ConfSimTest::events(const std::string& name,
                                                const nlohmann::json& fields) {
    std::vector<nlohmann::json> found;
    for (auto& event : sim_->events(name)) {
        bool matches = true;
        // Empty `fields` match every event of that name. contains() comes first because operator[]
        // on a missing key would insert a null.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            matches = matches && event.contains(it.key()) && event[it.key()] == it.value();
        if (matches) found.push_back(event);
    }
    return found;
}

std::vector<std::vector<std::string>> ConfSimTest::shellWords() {
    std::vector<std::vector<std::string>> words;
    // Shell events without "words" are skipped, so indexes here may differ from those of
    // events("shell").
    for (auto& event : sim_->events("shell"))
        if (event.contains("words"))
            words.push_back(event["words"].get<std::vector<std::string>>());
    return words;
}

}  // namespace k2test
