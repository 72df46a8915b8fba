// Firmware resolution and the module directory, over real temporary folders. Each test runs in a
// fresh process, so the module directory is still unset when it starts.
#include "frontend/firmware_resolution.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "frontend/module_directory.h"
#include "platform/platform.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace k2 = ZK_CORE::DTC;
using k2test::TempDir;

namespace {

// What one call left behind. The buffers are copied into strings, so each text ends at its first
// zero byte, and an emptied buffer compares equal to "".
struct Resolved {
    bool ok;
    std::string connectionText;
    std::string firmwarePath;
    std::string printed;
};

// Runs one resolution with standard output captured. Both buffers start full of 'x' without a
// terminating zero, so a test that finds "" in one knows the call itself wrote the zero.
Resolved resolve(const char* emuname, const char* mainname) {
    char text[k2::kResolveBufferSize];
    char path[k2::kResolveBufferSize];
    std::memset(text, 'x', sizeof text);
    std::memset(path, 'x', sizeof path);
    testing::internal::CaptureStdout();
    const bool ok = k2::resolveFirmware(emuname, mainname, text, path);
    const std::string printed = testing::internal::GetCapturedStdout();
    return {ok, text, path, printed};
}

// Points the module directory at the temporary folder before each test body. temp_ is a member, so
// it exists by the time the constructor body asks it for a path. Only the directory part of that
// path is used; the library file itself is not created.
class FirmwareResolution : public testing::Test {
  protected:
    // The driver's file lies in the test's folder; the firmware candidates are looked for there.
    FirmwareResolution() { k2::takeModuleFileName(temp_.file("kestrel2_ecom.so").c_str()); }
    // The full path expected for a candidate. It is compared as text, so it must use the same
    // separator as the driver.
    std::string candidate(const std::string& name) const {
        return temp_.path() + ZK_CORE::platform::kPathSeparator + name;
    }
    // Creates a candidate with two bytes of content, which is enough because resolution accepts it
    // without a real image. A failed ASSERT here leaves only this helper, and the test body goes
    // on.
    void place(const std::string& name) const {
        ASSERT_TRUE(k2test::writeFile(temp_.file(name), "fw"));
    }

    TempDir temp_;
};

}  // namespace

// M is the main name without ".out", searched for in the emulator name regardless of case. What
// stands before M is dropped and what follows comes after the colon: "\\.\KeStReL12" with
// "Kestrel.Out" gives M "kestrel" and the rest "12", so "kestrel:12".
TEST_F(FirmwareResolution, ConnectionTextFollowsTheMainNameInEitherCase) {
    place("kestrel2.out");
    const struct {
        const char* emuname;
        const char* mainname;
        const char* connectionText;
    } cases[] = {
        {"\\\\.\\KESTREL0", "kestrel.out", "kestrel:0"},
        {"\\\\.\\kestrel0", "KESTREL.OUT", "kestrel:0"},
        {"\\\\.\\KeStReL12", "Kestrel.Out", "kestrel:12"},
        {"\\\\.\\KESTREL3", "kestrel", "kestrel:3"},    // no ".out": M is the whole name
        {"\\\\.\\KESTREL", "kestrel.out", "kestrel:"},  // the name ends right after M
        {"usb-kestrel.out-7", "kestrel.out", "kestrel:.out-7"},
        {"\\\\.\\KESTREL5", "", ":\\\\.\\kestrel5"},  // an empty M is found at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.emuname) + " / " + c.mainname);
        const Resolved r = resolve(c.emuname, c.mainname);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.connectionText, c.connectionText);
        EXPECT_EQ(r.printed, "");
    }
}

TEST_F(FirmwareResolution, CandidatesAreTriedInOrder) {
    // kestrel.out, then kestrelstrel2.out, then kestrel2.out; "kestrel2.out" as main name makes
    // its second candidate the same kestrel2.out.
    place("kestrel2.out");
    // The files are added from the last candidate to the first and none is removed, so each step
    // shows the new file winning over those already there. In the opposite order the first file
    // would hide the others.
    EXPECT_EQ(resolve("\\\\.\\KESTREL0", "kestrel.out").firmwarePath, candidate("kestrel2.out"));
    place("kestrelstrel2.out");
    EXPECT_EQ(resolve("\\\\.\\KESTREL0", "kestrel.out").firmwarePath,
              candidate("kestrelstrel2.out"));
    place("kestrel.out");
    EXPECT_EQ(resolve("\\\\.\\KESTREL0", "kestrel.out").firmwarePath, candidate("kestrel.out"));
    // Here M is "kestrel2", which leaves only "0" of "KESTREL20" after the colon. All three files
    // exist by now, and the main name's own file still wins over kestrel.out.
    const Resolved two = resolve("\\\\.\\KESTREL20", "kestrel2.out");
    EXPECT_EQ(two.connectionText, "kestrel2:0");
    EXPECT_EQ(two.firmwarePath, candidate("kestrel2.out"));
}

TEST_F(FirmwareResolution, FailuresPrintTheirTexts) {
    const Resolved missing = resolve("\\\\.\\KESTREL0", "kestrel.out");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.printed, "Unable to open file " + candidate("kestrel2.out") + "\n")
        << "the last candidate";
    EXPECT_EQ(missing.connectionText, "kestrel:0") << "filled all the same";
    EXPECT_EQ(missing.firmwarePath, "");

    place("kestrel2.out");
    const Resolved foreign = resolve("\\\\.\\PROBE0", "Kestrel.out");
    EXPECT_FALSE(foreign.ok);
    EXPECT_EQ(
        foreign.printed,
        "Invalid or unexpected parameter value: emuname=\\\\.\\PROBE0, mainname=Kestrel.out\n");
    EXPECT_EQ(foreign.connectionText, "");
    EXPECT_EQ(foreign.firmwarePath, "");
}

#ifndef _WIN32
// Opens each pipe for writing whenever a reader has waited in its open for a while (a second), so
// that an open that waits for a writer ends (and is seen) instead of hanging the test. An open that
// does not wait is over long before.
class PipeRescuer {
  public:
    explicit PipeRescuer(std::vector<std::string> pipes)
        : pipes_(std::move(pipes)), thread_([this] { run(); }) {}
    ~PipeRescuer() {
        done_ = true;
        thread_.join();
    }
    bool rescued() const { return rescued_; }

  private:
    void run() {
        const auto start = std::chrono::steady_clock::now();
        while (!done_ && std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done_) {
            for (const std::string& pipe : pipes_) {
                // Without a waiting reader this open fails at once (ENXIO).
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    rescued_ = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::vector<std::string> pipes_;
    std::atomic<bool> done_{false};
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};
#endif

// A candidate that is no regular file is skipped without being opened in a way that can wait: a
// named pipe without writer once held the open for ever, before any DTC traffic.
TEST_F(FirmwareResolution, CandidatesThatAreNoRegularFileAreSkipped) {
    ASSERT_TRUE(std::filesystem::create_directory(candidate("kestrelstrel2.out")));
    place("kestrel2.out");
#ifndef _WIN32
    ASSERT_EQ(mkfifo(candidate("kestrel.out").c_str(), 0600), 0);
    PipeRescuer rescuer({candidate("kestrel.out"), candidate("kestrel2.out")});
#else
    ASSERT_TRUE(std::filesystem::create_directory(candidate("kestrel.out")));
#endif
    const Resolved found = resolve("\\\\.\\KESTREL0", "kestrel.out");
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.firmwarePath, candidate("kestrel2.out"));
    EXPECT_EQ(found.printed, "");

    ASSERT_TRUE(std::filesystem::remove(candidate("kestrel2.out")));
#ifndef _WIN32
    ASSERT_EQ(mkfifo(candidate("kestrel2.out").c_str(), 0600), 0);
#else
    ASSERT_TRUE(std::filesystem::create_directory(candidate("kestrel2.out")));
#endif
    const Resolved none = resolve("\\\\.\\KESTREL0", "kestrel.out");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.printed, "Unable to open file " + candidate("kestrel2.out") + "\n");
    EXPECT_EQ(none.connectionText, "kestrel:0");
    EXPECT_EQ(none.firmwarePath, "");
#ifndef _WIN32
    EXPECT_FALSE(rescuer.rescued()) << "an open waited for a writer";
#endif
}

// Each of the four pointers is null once. Unlike a mismatch, which empties the buffers and prints
// a message, a null argument leaves the other buffer as it was and prints nothing.
TEST_F(FirmwareResolution, NullArgumentsTouchNothing) {
    char text[k2::kResolveBufferSize] = "untouched";
    char path[k2::kResolveBufferSize] = "untouched";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(k2::resolveFirmware(nullptr, "kestrel.out", text, path));
    EXPECT_FALSE(k2::resolveFirmware("\\\\.\\KESTREL0", nullptr, text, path));
    EXPECT_FALSE(k2::resolveFirmware("\\\\.\\KESTREL0", "kestrel.out", nullptr, path));
    EXPECT_FALSE(k2::resolveFirmware("\\\\.\\KESTREL0", "kestrel.out", text, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(text, "untouched");
    EXPECT_STREQ(path, "untouched");
}

TEST_F(FirmwareResolution, TextsThatWouldNotFitTheBuffersAreRefused) {
    place("kestrel2.out");
    // "kestrel:" and the rest: 511 characters fit with the terminating zero, 512 do not.
    const std::string fits = "\\\\.\\KESTREL" + std::string(511 - 8, '0');
    const Resolved longest = resolve(fits.c_str(), "kestrel.out");
    EXPECT_TRUE(longest.ok);
    EXPECT_EQ(longest.connectionText.size(), 511u);
    const std::string tooLong = fits + "0";
    const Resolved refused = resolve(tooLong.c_str(), "kestrel.out");
    EXPECT_FALSE(refused.ok);
    // rfind with position 0 matches only at the start, so this checks the beginning of the message
    // and leaves out the very long name.
    EXPECT_EQ(refused.printed.rfind("Invalid or unexpected parameter value: emuname=", 0), 0u);
    EXPECT_EQ(refused.connectionText, "");
    EXPECT_EQ(refused.firmwarePath, "");
}

TEST(FirmwareResolutionPaths, ACandidateLongerThanTheBufferIsNotTried) {
    TempDir temp;
    // A module directory so deep that no candidate path fits 512 bytes, although the files exist.
    std::string deep = temp.path();
    // Each round adds 61 characters and creates one level, since create_directory does not make
    // missing parents. Short components keep each name within file system limits while the whole
    // path grows past the buffer.
    while (deep.size() < 520) {
        deep += "/" + std::string(60, 'd');
        ASSERT_TRUE(std::filesystem::create_directory(deep));
    }
    // The last candidate really exists, so the failure below is due to its length and not to its
    // absence.
    ASSERT_TRUE(k2test::writeFile(deep + "/kestrel2.out", "fw"));
    k2::takeModuleFileName((deep + "/kestrel2_ecom.so").c_str());
    const Resolved r = resolve("\\\\.\\KESTREL0", "kestrel.out");
    EXPECT_FALSE(r.ok);
    // The message carries the whole path, although that is longer than the result buffer.
    EXPECT_EQ(r.printed,
              "Unable to open file " + deep + ZK_CORE::platform::kPathSeparator + "kestrel2.out\n");
    EXPECT_EQ(r.firmwarePath, "");
}

TEST(ModuleDirectory, TheLoadStepTakesTheDirectoryOfTheDriversFile) {
    if (k2test::ranInFreshProcess()) return;
    EXPECT_STREQ(k2::moduleDirectoryText(), ".");
    EXPECT_STREQ(k2::defaultMainFileName(), "gwind10.out");
    EXPECT_FALSE(k2::takeModuleFileName(nullptr));
    EXPECT_FALSE(k2::takeModuleFileName("kestrel2_ecom.so"));
    EXPECT_FALSE(k2::takeModuleFileName("/kestrel2_ecom.so"))
        << "the first character is not looked at";
    EXPECT_STREQ(k2::moduleDirectoryText(), ".");
    EXPECT_STREQ(k2::defaultMainFileName(), "gwind10.out") << "both stay as they were";

    const struct {
        const char* file;
        const char* directory;
    } cases[] = {
        {"/opt/kestrel2/lib/kestrel2_ecom.so", "/opt/kestrel2/lib"},
        {"lib/kestrel2_ecom.so", "lib"},
        {"/a:b/kestrel2_ecom.so", "/a:b"},  // ':' marks a drive only where '\\' separates
        {"//kestrel2_ecom.so", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(k2::takeModuleFileName(c.file)) << c.file;
        EXPECT_STREQ(k2::moduleDirectoryText(), c.directory) << c.file;
    }
    EXPECT_STREQ(k2::defaultMainFileName(), "kestrel.out");
}

TEST(ModuleDirectory, WithoutTheLoadStepItIsTheDirectoryOfTheProgram) {
    if (k2test::ranInFreshProcess()) return;
    const char* out = std::getenv("KESTREL2_OUT_DIR");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(k2::moduleDirectory(), out) << "this test program lies in the output folder";
}
