/*
 * Checks the platform layer on a POSIX system by setting its answers against those of the system
 * itself: stat, getpid, gmtime_r and a steady clock. Libraries are tried with a real plugin whose
 * path the build supplies, and paths and files inside temporary directories. Some tests change
 * TMPDIR or TZ for the whole process and do not restore them, so a test that depends on either has
 * to set it itself.
 */
#include "platform/platform.h"

#include <cstdlib>
#include <ctime>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace p = ZK_CORE::platform;

TEST(PlatformLibrary, LoadsFindsAndFrees) {
    std::string error;
    // Starts at a value other than 0, so the check below proves that a successful load sets the
    // number.
    int number = -1;
    void* lib = p::loadLibrary(TEST_PLUGIN_PATH, error, number);
    ASSERT_NE(lib, nullptr) << error;
    EXPECT_EQ(number, 0);
    auto answer = reinterpret_cast<int (*)()>(p::findSymbol(lib, "k2_test_plugin_answer", error));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    // The plugin hands out the address of one of its own functions, and modulePathOf must lead
    // from there back to the file that was loaded.
    auto address =
        reinterpret_cast<const void* (*)()>(p::findSymbol(lib, "k2_test_plugin_address", error));
    EXPECT_EQ(p::modulePathOf(address()), TEST_PLUGIN_PATH);

    EXPECT_EQ(p::findSymbol(lib, "no_such_function", error), nullptr);
    // The symbol's name must be in the text, so that a caller can report which one was not found.
    EXPECT_NE(error.find("no_such_function"), std::string::npos) << error;
    p::freeLibrary(lib);
    p::freeLibrary(nullptr);
}

TEST(PlatformLibrary, MissingLibraryGivesLoaderText) {
    std::string error;
    int number = 0;
    EXPECT_EQ(p::loadLibrary("no_such_library_k2.so", error, number), nullptr);
    EXPECT_NE(error.find("no_such_library_k2.so"), std::string::npos) << error;
}

TEST(PlatformPaths, TemporaryDirectoryFollowsTmpdir) {
    setenv("TMPDIR", "/var/tmp", 1);
    // The answer ends in exactly one slash, whether or not the variable had one, so callers can
    // append a file name directly.
    EXPECT_EQ(p::temporaryDirectory(), "/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(p::temporaryDirectory(), "/var/tmp/");
    // An empty variable counts as unset; otherwise the result would be the root directory or a
    // relative path.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(p::temporaryDirectory(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(p::temporaryDirectory(), "/tmp/");
}

TEST(PlatformPaths, PrivateDirectoryAcceptsOnlyOwnRealDirectory) {
    k2test::TempDir dir;
    const std::string fresh = dir.file("fresh");
    ASSERT_TRUE(p::makePrivateDirectory(fresh));
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(p::makePrivateDirectory(fresh)) << "an existing own directory is fine";

    const std::string link = dir.file("link");
    // The link leads to a directory that was accepted just above, so the refusal can only be due
    // to the link itself.
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_FALSE(p::makePrivateDirectory(link)) << "a link must not be followed";

    const std::string file = dir.file("file");
    ASSERT_TRUE(k2test::writeFile(file, "x"));
    EXPECT_FALSE(p::makePrivateDirectory(file));
    // Only the last part of a path is created; a missing parent is a failure.
    EXPECT_FALSE(p::makePrivateDirectory(dir.file("missing/child")));
    EXPECT_FALSE(p::makePrivateDirectory(""));
}

TEST(PlatformPaths, RemovesFilesAndDirectories) {
    k2test::TempDir dir;
    ASSERT_TRUE(k2test::writeFile(dir.file("a"), "x"));
    EXPECT_TRUE(p::removeFile(dir.file("a")));
    EXPECT_FALSE(p::removeFile(dir.file("a")));
    ASSERT_TRUE(p::makePrivateDirectory(dir.file("d")));
    EXPECT_TRUE(p::removeDirectory(dir.file("d")));
}

TEST(PlatformIds, ProcessAndThreadIds) {
    EXPECT_EQ(p::processId(), static_cast<uint32_t>(getpid()));
    std::set<uint32_t> ids{p::threadId()};
    EXPECT_EQ(p::threadId(), *ids.begin()) << "stable within a thread";
    for (int i = 0; i < 4; ++i) {
        // Each thread is joined before the next one starts, so the set needs no lock. The main
        // thread and these four make the five distinct ids expected below.
        std::thread([&] { ids.insert(p::threadId()); }).join();
    }
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(0), 0u);
}

TEST(PlatformTime, LocalTimeMatchesCalendarClock) {
    // With the zone set to UTC, local time must equal what gmtime_r gives.
    setenv("TZ", "UTC", 1);
    tzset();
    time_t before = time(nullptr);
    p::LocalTime t = p::localTime();
    struct tm expected {};
    gmtime_r(&before, &expected);
    // The platform's fields are calendar values, while struct tm counts years from 1900 and months
    // from 0.
    EXPECT_EQ(t.year, expected.tm_year + 1900);
    EXPECT_EQ(t.month, expected.tm_mon + 1);
    EXPECT_EQ(t.day, expected.tm_mday);
    EXPECT_EQ(t.dayOfWeek, expected.tm_wday);
    EXPECT_GE(t.milliseconds, 0);
    EXPECT_LE(t.milliseconds, 999);
}

TEST(PlatformTime, SleepWaitsAtLeastTheTime) {
    auto start = std::chrono::steady_clock::now();
    p::sleepMilliseconds(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(PlatformFile, SharedOpenLetsOthersRead) {
    k2test::TempDir dir;
    std::FILE* writer = p::openSharedFile(dir.file("f").c_str(), "w+");
    ASSERT_NE(writer, nullptr);
    std::fputs("line\n", writer);
    // Without the flush the line could still sit in the writer's buffer, and the second reader
    // would see an empty file.
    std::fflush(writer);
    EXPECT_EQ(k2test::readFile(dir.file("f")), "line\n");
    std::fclose(writer);
    EXPECT_EQ(p::openSharedFile(nullptr, "r"), nullptr);
    EXPECT_EQ(p::openSharedFile(dir.file("none/x").c_str(), "r"), nullptr);
}
