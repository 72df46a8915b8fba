#include "logging/log_factory.h"

#include <gtest/gtest.h>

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
    logger->setEnabled(true);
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
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to convert \"yes\" to boolean");
    }
    EXPECT_EQ(DTC_LogFactoryPC::referenceCount(), 0u);
    EXPECT_STREQ(DTC_LogFactoryPC::Exception(1).what(), "memory allocation failed");
    EXPECT_STREQ(DTC_LogFactoryPC::Exception(2).what(), "unknown");
}
