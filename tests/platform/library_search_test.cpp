// Libraries loaded by plain file name are looked for next to the module whose code asks (the
// driver's adapter and QLNK library lie next to the driver, which the host's search path does not
// name), and only then by the loader's normal search.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace p = ZK_CORE::platform;

TEST(PlatformLibrarySearch, PlainNameIsFoundNextToTheModuleThatAsks) {
    std::string error;
    int number = 0;
    void* plugin = p::loadLibrary(TEST_PLUGIN_PATH, error, number);
    ASSERT_NE(plugin, nullptr) << error;
    auto loads = reinterpret_cast<int (*)(const char*)>(
        p::findSymbol(plugin, "k2_test_plugin_loads", error));
    ASSERT_NE(loads, nullptr) << error;
    // Windows also searches the working directory, which is the plugins' build folder here.
    k2test::TempDir elsewhere;
    std::filesystem::current_path(elsewhere.path());

    const std::string beside = std::string("k2_beside_plugin") + p::kLibrarySuffix;
    void* own = p::loadLibrary(beside.c_str(), error, number);
    EXPECT_EQ(own, nullptr) << "not beside the test program, nor on the search path";
    p::freeLibrary(own);
    EXPECT_EQ(loads(beside.c_str()), 1) << "found next to the plugin that asks";
    EXPECT_EQ(loads((std::string("k2_nowhere") + p::kLibrarySuffix).c_str()), 0);
    p::freeLibrary(plugin);
}
