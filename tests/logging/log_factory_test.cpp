/*
 * Checks the factory that shares one logger among its users. Instances of the factory hold no
 * logger of their own: the first createLogger builds it from an optional settings file, further
 * calls only raise a common count, and the release that brings the count to 0 destroys it. The
 * logger comes back closed, so a caller has to open it with a file name before writing. Because
 * the count outlives a single test, each successful createLogger here is paired with a release.
 */
#include "logging/log_factory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "utilities/u_string.h"

using namespace ZK_CORE;
using namespace ZK_CORE::DTC;

TEST(DTC_LogFactoryPC, SharesOneLoggerByReferenceCount) {
    DTC_LogFactoryPC first, second;
    DTC_Logger* a = first.createLogger(nullptr);
    DTC_Logger* b = second.createLogger(nullptr);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(a->getMask(), 1u);
    // The answer is the number of references left, and it does not matter which factory object
    // gives one back.
    EXPECT_EQ(first.releaseLogger(), 1);
    EXPECT_EQ(second.releaseLogger(), 0);
    EXPECT_EQ(DTC_LogFactoryPC::referenceCount(), 0u);
}

TEST(DTC_LogFactoryPC, DefaultsGiveAWorkingClosedLogger) {
    k2test::TempDir dir;
    DTC_LogFactoryPC factory;
    DTC_Logger* logger = factory.createLogger(nullptr);
    EXPECT_EQ(logger->logError("closed"), -7) << "the logger comes back closed";
    ASSERT_EQ(logger->open(dir.file("f.log").c_str(), 0), 0);
    EXPECT_EQ(logger->logError("fits the 1024-byte limit"), 0);
    factory.releaseLogger();
    const std::string contents = k2test::readFile(dir.file("f.log"));
    EXPECT_NE(contents.find("fits the 1024-byte limit\n"), std::string::npos) << contents;
}

TEST(DTC_LogFactoryPC, ReadsSettingsUntilTheFirstMissingOne) {
    k2test::TempDir dir;
    const std::string config = dir.file("log.cfg");
    ASSERT_TRUE(k2test::writeFile(config, "logEnable=False\nlogBufSize=16\n"));
    DTC_LogFactoryPC factory;
    DTC_Logger* logger = factory.createLogger(config.c_str());
    EXPECT_FALSE(logger->isEnabled()) << "read before the missing logMask";
    EXPECT_EQ(logger->getMask(), 1u);
    ASSERT_EQ(logger->open(dir.file("f.log").c_str(), 0), 0);
    // The settings file switched the logger off, and a disabled logger answers 0 without trying to
    // write, which would make the next check pass for nothing.
    logger->setEnabled(true);
    // Had the limit of 16 been taken, the logger's 1024-byte buffer would be refused and the
    // answer would be -9, as in the next test.
    EXPECT_EQ(logger->logError("x"), 0) << "logBufSize came after the missing logMask: 1024";
    factory.releaseLogger();
}

TEST(DTC_LogFactoryPC, SmallBufferLimitMakesWritesFail) {
    k2test::TempDir dir;
    const std::string config = dir.file("log.cfg");
    ASSERT_TRUE(k2test::writeFile(config, "logEnable=true\nlogMask=0x7\nlogBufSize=512\n"));
    DTC_LogFactoryPC factory;
    DTC_Logger* logger = factory.createLogger(config.c_str());
    EXPECT_EQ(logger->getMask(), 7u);
    ASSERT_EQ(logger->open(dir.file("f.log").c_str(), 0), 0);
    // The logger asks for 1024 bytes per record whatever the text, so a store limited to 512
    // refuses even this single letter.
    EXPECT_EQ(logger->logError("x"), -9);
    factory.releaseLogger();
}

TEST(DTC_LogFactoryPC, UnreadableValueThrowsAndBuildsNothing) {
    k2test::TempDir dir;
    const std::string config = dir.file("log.cfg");
    ASSERT_TRUE(k2test::writeFile(config, "logEnable=yes\n"));
    DTC_LogFactoryPC factory;
    try {
        factory.createLogger(config.c_str());
        // Reached only if createLogger did not throw; an exception of another type would leave the
        // test and be reported by gtest.
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to convert \"yes\" to boolean");
    }
    // No reference was counted before the exception, so there is nothing to release.
    EXPECT_EQ(DTC_LogFactoryPC::referenceCount(), 0u);
    EXPECT_STREQ(DTC_LogFactoryPC::Exception(1).what(), "memory allocation failed");
    EXPECT_STREQ(DTC_LogFactoryPC::Exception(2).what(), "unknown");
}

// The factory's connection has no name of its own: the name given to the logger's open chooses
// the sink. "stdio" writes the default file FTS_log.txt in the working directory and echoes
// every line on standard output; "" writes that file alone.
struct SinkCase {
    const char* name;
    bool echo;
};
// Quotes make the empty name visible in failure messages.
void PrintTo(const SinkCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class DTC_LogFactorySink : public testing::TestWithParam<SinkCase> {};

TEST_P(DTC_LogFactorySink, WritesTheDefaultFile) {
    k2test::TempDir dir;
    // The default file is created relative to the working directory, so this keeps it inside the
    // temporary one.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    DTC_LogFactoryPC factory;
    DTC_Logger* logger = factory.createLogger(nullptr);
    // Capturing has to begin before the open, because the header is echoed as well and the
    // captured text is compared with the entire file.
    testing::internal::CaptureStdout();
    ASSERT_EQ(logger->open(GetParam().name, 0), 0);
    EXPECT_EQ(logger->logError("to the default sink"), 0);
    const std::string echoed = testing::internal::GetCapturedStdout();
    // Releasing the only reference closes the file before it is read.
    factory.releaseLogger();
    const std::string file = k2test::readFile(dir.file("FTS_log.txt"));
    EXPECT_NE(file.find("KESTREL2 Logfile\n"), std::string::npos) << file;
    EXPECT_NE(file.find(" | to the default sink\n"), std::string::npos) << file;
    EXPECT_EQ(echoed, GetParam().echo ? file : "");
}

INSTANTIATE_TEST_SUITE_P(Names, DTC_LogFactorySink,
                         testing::Values(SinkCase{"stdio", true}, SinkCase{"", false}),
                         [](const testing::TestParamInfo<SinkCase>& info) {
                             // gtest allows only letters, digits and underscores in these
                             // suffixes, so the empty name needs a word in its place.
                             return info.param.echo ? "stdio" : "empty";
                         });

// The last release destroys the logger with its connection (its file is closed): the next
// createLogger builds a new one, closed again, from the configuration as it is now.
TEST(DTC_LogFactoryPC, LastReleaseDestroysTheLogger) {
    k2test::TempDir dir;
    const std::string config = dir.file("log.cfg");
    ASSERT_TRUE(k2test::writeFile(config, "logEnable=true\nlogMask=3\n"));
    DTC_LogFactoryPC factory;
    DTC_Logger* logger = factory.createLogger(config.c_str());
    ASSERT_EQ(logger->open(dir.file("first.log").c_str(), 0), 0);
    ASSERT_EQ(logger->logError("kept"), 0);
    // The count goes from 1 to 2, which is why the first release below answers 1 and leaves the
    // logger usable.
    EXPECT_EQ(factory.createLogger(config.c_str()), logger);
    EXPECT_EQ(factory.releaseLogger(), 1);
    EXPECT_EQ(logger->logError("still there"), 0) << "one reference is left";
    // From here on logger points to a destroyed object and must not be used; the code below works
    // with fresh.
    EXPECT_EQ(factory.releaseLogger(), 0);

    ASSERT_TRUE(k2test::writeFile(config, "logEnable=true\nlogMask=7\n"));
    DTC_Logger* fresh = factory.createLogger(config.c_str());
    EXPECT_EQ(fresh->getMask(), 7u) << "the configuration is read again";
    EXPECT_EQ(fresh->logError("not open"), -7) << "a new logger comes back closed";
    const std::string first = k2test::readFile(dir.file("first.log"));
    // The line written while one reference was left is in the first file, so the earlier release
    // had not closed it.
    EXPECT_NE(first.find(" | still there\n"), std::string::npos) << first;
    factory.releaseLogger();
}
