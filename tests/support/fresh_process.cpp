// Running one test case in a fresh process (see fresh_process.h).
#include "support/fresh_process.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace k2test {
namespace {

// The child learns from this variable which case it is to run in place of starting another.
constexpr const char* kFreshCase = "K2_TEST_FRESH_CASE";

std::string currentCase() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

std::string ownProgram() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
#else
    // The program's own path, not the link to it: some cases look at the folder of argv[0].
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

}  // namespace

bool ranInFreshProcess() {
    const std::string name = currentCase();
    const char* fresh = std::getenv(kFreshCase);
    if (fresh && name == fresh) return false;
    ChildOptions options;
    options.environment.push_back(std::string(kFreshCase) + "=" + name);
    ChildResult result = runChild({ownProgram(), "--gtest_filter=" + name}, options, 110000);
    EXPECT_TRUE(result.status == 0 && !result.timedOut)
        << name << " failed in its own process (status " << result.status << ", signal "
        << result.signal << (result.timedOut ? ", timed out" : "") << "):\n"
        << result.out << result.err;
    return true;
}

}  // namespace k2test
