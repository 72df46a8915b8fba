// The Windows half of the platform layer: the loader's error numbers and texts, the module path,
// the temporary directory from TMP, directory creation with its "already exists" rule, ids and
// the local time.
#include <cctype>
#include <ctime>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/environment.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace p = ZK_CORE::platform;

namespace {

// Windows takes either separator, but the tests compare paths as text, so "C:/a/b" has to become
// "C:\a\b" first.
std::string withBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

}  // namespace

TEST(PlatformWin32Library, LoadsFindsAndNamesItsFile) {
    std::string error;
    // Starting at -1 shows that a successful load itself sets the number to 0.
    int number = -1;
    void* lib = p::loadLibrary(TEST_PLUGIN_PATH, error, number);
    ASSERT_NE(lib, nullptr) << error;
    EXPECT_EQ(number, 0);
    auto address =
        reinterpret_cast<const void* (*)()>(p::findSymbol(lib, "k2_test_plugin_address", error));
    ASSERT_NE(address, nullptr) << error;
    // The address of a function inside the library is enough to name its file; no handle is
    // passed.
    const std::string path = p::modulePathOf(address());
    // A full Windows path: drive, backslashes, the file that was loaded.
    ASSERT_GT(path.size(), 3u);
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                path[2] == '\\')
        << path;
    // Only the tail is compared, since the path asked for may be relative while the answer starts
    // at the drive.
    const std::string asked = withBackslashes(TEST_PLUGIN_PATH);
    EXPECT_EQ(path.substr(path.size() - asked.size()), asked);

    EXPECT_EQ(p::findSymbol(lib, "no_such_function", error), nullptr);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the error number has to come first, then its text.
    EXPECT_EQ(error.rfind("error 127: ", 0), 0u) << error;
    p::freeLibrary(lib);
}

TEST(PlatformWin32Library, MissingLibraryGivesLastErrorAndItsText) {
    std::string error;
    int number = 0;
    EXPECT_EQ(p::loadLibrary("no_such_library_k2.dll", error, number), nullptr);
    EXPECT_EQ(number, ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("unknown error"), std::string::npos) << error;
    // The system's own message texts usually end in a line break, which must not reach the caller.
    EXPECT_NE(error.back(), '\n');
}

// Both spellings of TMP give the same answer: a missing final backslash is added and one already
// there is not doubled, so a file name can be appended directly.
TEST(PlatformWin32Paths, TemporaryDirectoryComesFromTmpWithABackslash) {
    p::setEnvironment("TMP", "C:\\k2-temp");
    EXPECT_EQ(p::temporaryDirectory(), "C:\\k2-temp\\");
    p::setEnvironment("TMP", "C:\\k2-temp\\");
    EXPECT_EQ(p::temporaryDirectory(), "C:\\k2-temp\\");
}

// Windows reports error 183 whether the name belongs to a directory or to a file, so the number
// alone cannot decide and the two cases need different answers.
TEST(PlatformWin32Paths, ExistingDirectoryIsAcceptedAnythingElseIsNot) {
    k2test::TempDir dir;
    const std::string fresh = withBackslashes(dir.file("fresh"));
    ASSERT_TRUE(p::makePrivateDirectory(fresh));
    EXPECT_TRUE(p::makePrivateDirectory(fresh)) << "error 183 for a directory is fine";
    const std::string file = dir.file("file");
    ASSERT_TRUE(k2test::writeFile(file, "x"));
    EXPECT_FALSE(p::makePrivateDirectory(file)) << "error 183 for a file is not";
    // The parent does not exist here, and one call makes only the last folder of a path.
    EXPECT_FALSE(p::makePrivateDirectory(dir.file("missing\\child")));
    EXPECT_FALSE(p::makePrivateDirectory(""));
    EXPECT_TRUE(p::removeDirectory(fresh));
}

TEST(PlatformWin32Ids, ProcessAndThreadIdsAreTheSystems) {
    EXPECT_EQ(p::processId(), GetCurrentProcessId());
    std::set<uint32_t> ids{p::threadId()};
    EXPECT_EQ(p::threadId(), GetCurrentThreadId());
    // Each thread is joined before the next one starts, so the set is touched by one thread at a
    // time and needs no lock.
    for (int i = 0; i < 3; ++i) std::thread([&] { ids.insert(p::threadId()); }).join();
    EXPECT_EQ(ids.size(), 4u);
}

TEST(PlatformWin32Time, LocalTimeFieldsMatchTheCalendar) {
    const std::time_t now = std::time(nullptr);
    // Minutes and seconds are not compared, because they can move on between the two readings of
    // the clock.
    const p::LocalTime t = p::localTime();
    const std::tm* expected = std::localtime(&now);
    ASSERT_NE(expected, nullptr);
    // The C calendar counts years from 1900 and months from 0, so March 2024 is held as 124 and 2.
    EXPECT_EQ(t.year, expected->tm_year + 1900);
    EXPECT_EQ(t.month, expected->tm_mon + 1);
    EXPECT_EQ(t.day, expected->tm_mday);
    EXPECT_EQ(t.dayOfWeek, expected->tm_wday);
    EXPECT_EQ(t.hour, expected->tm_hour);
    EXPECT_GE(t.milliseconds, 0);
    EXPECT_LE(t.milliseconds, 999);
}

TEST(PlatformWin32File, SharedOpenLetsOthersReadAndWrite) {
    k2test::TempDir dir;
    std::FILE* writer = p::openSharedFile(dir.file("f").c_str(), "w");
    ASSERT_NE(writer, nullptr);
    std::FILE* second = p::openSharedFile(dir.file("f").c_str(), "a");
    EXPECT_NE(second, nullptr) << "a second writer is let in";
    std::fputs("line\n", writer);
    // Flushed but not closed, so that the read below opens the file while the writers still hold
    // it.
    std::fflush(writer);
    EXPECT_EQ(k2test::readFile(dir.file("f")), "line\n");
    // A failed EXPECT lets the test run on, so the second stream can be null here, and fclose does
    // not accept null.
    if (second) std::fclose(second);
    std::fclose(writer);
}
