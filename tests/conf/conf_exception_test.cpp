#include "conf/conf_exception.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/environment.h"

using namespace ZK_CORE::DTC::CONF;

TEST(ConfException, MessagesFromCodeTextAndDetail) {
    struct Case {
        int code;
        const char* detail;
        const char* message;
    };
    // Codes 0 and 18 lie outside the range 1 to 17 and get the text of code 1. An empty detail is
    // not the same as a null one: code 9 with "" keeps the separator.
    const Case cases[] = {
        {14, "failed while reading the DTC configuration",
         "remote procedure call failed : failed while reading the DTC configuration"},
        {4, nullptr, "null parameter"},
        {1, nullptr, "operation failed"},
        {0, nullptr, "operation failed"},
        {18, nullptr, "operation failed"},
        {2, "upload feature not supported by this dtc",
         "version error : upload feature not supported by this dtc"},
        {3, nullptr, "memory allocation failed"},
        {5, "EPKREV", "invalid variable name : EPKREV"},
        {6, nullptr, "invalid variable value"},
        {7, nullptr, "invalid connection information"},
        {8, nullptr, "timeout"},
        {9, "/nowhere", "invalid file : /nowhere"},
        {10, nullptr, "not implemented"},
        {11, nullptr, "unable to load configuration adapter"},
        {12, nullptr, "unable to access storage directory"},
        {13, nullptr, "invalid sequence of calls"},
        {15, nullptr, "peripheral access failed"},
        {16, nullptr, "system call failed"},
        {17, nullptr, "configuration data corrupted"},
        {9, "", "invalid file : "},
    };
    for (const Case& c : cases) {
        const Exception e("file.cpp", 1, c.code, c.detail);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.code(), c.code);
        // A copy must carry both the text and its lifetime rules, as exceptions may be copied when
        // thrown.
        const Exception copy = e;
        EXPECT_STREQ(copy.what(), c.message);
    }
}

TEST(ConfLog, FollowsTheVariableAtEveryLine) {
    for (const char* value : {"TRUE", "1", "True"}) {
        ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", value);
        testing::internal::CaptureStderr();
        confLog() << "silent " << value << std::endl;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << value;
    }
    ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
    testing::internal::CaptureStderr();
    confLog() << "heard" << std::endl;
    ZK_CORE::platform::unsetEnvironment("DTC_CONF_LOGGING");
    confLog() << "not heard" << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "heard\n");
}
