/*
 * Prepares a driver folder with firmware and FPGA images, then records what bring-up does with
 * them. The constructor registers the observer with the driver and the destructor takes it back,
 * so the recorder's steps belong to one test. Tests start the simulator, run driver calls, and
 * then compare the recorded steps, the simulator's journal events or the captured output.
 */
#include "frontend/frontend_fixture.h"

#include <filesystem>

#include "driver/install_driver_layers.h"
#include "frontend/module_directory.h"

namespace k2test {

namespace k2 = ZK_CORE::DTC;

// The step is stored before the hook runs, so beforeStep already finds it in the list. The true
// for ok is only a filler until the step ends. detail must not be null, because it becomes a
// std::string.
void RecordingObserver::stepStarted(k2::BringupStep step, const char* detail) {
    steps.push_back({step, true, true, detail});
    if (beforeStep) beforeStep(step);
}

void RecordingObserver::stepEnded(k2::BringupStep step, bool ok, const char* detail) {
    steps.push_back({step, false, ok, detail});
}

std::vector<std::string> RecordingObserver::ended() const {
    std::vector<std::string> names;
    for (const Step& s : steps) {
        if (!s.started)
            names.push_back(std::string(k2::bringupStepName(s.step)) + (s.ok ? "" : " failed"));
    }
    return names;
}

// The folder must exist before the images are written. The checks are EXPECT because ASSERT
// returns from the function, which a constructor does not allow.
FrontendSimTest::FrontendSimTest() {
    k2::installDriverLayers();
    std::filesystem::create_directory(modules());
    k2::takeModuleFileName(module("kestrel2_ecom.so").c_str());
    EXPECT_TRUE(writeFile(module("kestrel2.out"), firmwareImage()));
    EXPECT_TRUE(writeFile(module("dtc_top.jbc"), fpgaImage(1, "standard")));
    EXPECT_TRUE(writeFile(module("dtc_top_legacy.jbc"), fpgaImage(2, "legacy")));
    EXPECT_TRUE(writeFile(module("kestrel2pro.xsvf"), fpgaImage(3, "professional")));
    k2::setBringupObserver(&observer);
}

// The driver holds a plain pointer to the observer member, so it is cleared before that member is
// destroyed.
FrontendSimTest::~FrontendSimTest() { k2::setBringupObserver(nullptr); }

void FrontendSimTest::startWaiting(std::vector<std::string> options) {
    options.insert(options.begin(), {"--state", "2"});
    start(std::move(options));
}

// A field missing from an event reads as null, so it matches only an expected null. Empty `fields`
// match every event of that name.
std::vector<nlohmann::json> FrontendSimTest::events(const std::string& name,
                                                    const nlohmann::json& fields) {
    std::vector<nlohmann::json> matching;
    for (const nlohmann::json& event : sim().events(name)) {
        bool all = true;
        for (const auto& [key, value] : fields.items())
            all = all && event.value(key, nlohmann::json()) == value;
        if (all) matching.push_back(event);
    }
    return matching;
}

std::string printedBy(const std::function<void()>& action) {
    // Writes out text buffered earlier, which would otherwise land in the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace k2test
