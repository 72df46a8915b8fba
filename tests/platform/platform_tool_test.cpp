// The calls of the platform layer that only the tool makes (k2_platform_tool), on either system.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/new_file.h"
#include "platform/program_folder.h"
#include "platform/stream_redirect.h"
#include "platform/terminal.h"
#include "support/temp_dir.h"

namespace p = ZK_CORE::platform;

TEST(PlatformTool, NewFileIsMadeOnceAndNeverOverAnExistingOne) {
    k2test::TempDir dir;
    const std::string path = dir.file("new");
    std::string error;
    ASSERT_TRUE(p::createNewFile(path, error)) << error;
    EXPECT_TRUE(k2test::fileExists(path));
    EXPECT_EQ(k2test::readFile(path), "");

    // An empty file would look the same after being truncated, so it gets contents that a second
    // creation would destroy.
    ASSERT_TRUE(k2test::writeFile(path, "kept"));
    EXPECT_FALSE(p::createNewFile(path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(k2test::readFile(path), "kept");
}

// Setting a name twice must replace its value, not add an entry, so the listing holds one pair.
// Its key is the full name, with the prefix still on it.
TEST(PlatformTool, EnvironmentIsSetListedByPrefixAndRemoved) {
    const std::string prefix = "K2_PLATFORM_TOOL_TEST_";
    ASSERT_TRUE(p::setEnvironment(prefix + "A", "first"));
    ASSERT_TRUE(p::setEnvironment(prefix + "A", "second"));
    const auto found = p::environmentStartingWith(prefix);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, prefix + "A");
    EXPECT_EQ(found[0].second, "second");

    ASSERT_TRUE(p::unsetEnvironment(prefix + "A"));
    EXPECT_TRUE(p::environmentStartingWith(prefix).empty());
}

// Standard output moved onto an anonymous file and back, as the tool's output capture does: what
// was printed meanwhile comes back with LF line ends, and standard output is itself again.
TEST(PlatformTool, StandardOutputIsCaughtInAnAnonymousFileAndPutBack) {
    // Text still waiting in the stream's buffer would otherwise be written into the anonymous file
    // at the next flush and spoil the comparison.
    ASSERT_EQ(std::fflush(stdout), 0);
    const int file = p::anonymousFile();
    ASSERT_GE(file, 0);
    // This duplicate keeps the original output open while its usual descriptor points at the file;
    // without it there would be no way back.
    const int saved = p::duplicateDescriptor(p::descriptorOf(stdout));
    ASSERT_GE(saved, 0);
    ASSERT_TRUE(p::redirectDescriptor(file, p::descriptorOf(stdout)));
    std::printf("one\ntwo\n");
    // The text may still be in the stream's buffer, and a flush after the descriptor is put back
    // would send it to the real output instead of the file.
    std::fflush(stdout);
    ASSERT_TRUE(p::redirectDescriptor(saved, p::descriptorOf(stdout)));
    p::closeDescriptor(saved);

    EXPECT_EQ(p::writtenText(file), "one\ntwo\n");
    p::closeDescriptor(file);
}

TEST(PlatformTool, NeitherAFileNorNoStreamIsATerminal) {
    k2test::TempDir dir;
    std::FILE* file = std::fopen(dir.file("plain").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(p::isTerminal(file));
    std::fclose(file);
    EXPECT_FALSE(p::isTerminal(nullptr));
}

TEST(PlatformTool, ProgramFolderIsAnExistingFolder) {
    const std::string folder = p::programFolder();
    // The directory check below would accept "." from whatever working directory the test runs in,
    // so that answer is ruled out first.
    EXPECT_NE(folder, ".");
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
}
