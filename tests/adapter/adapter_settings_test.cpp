// The adapter's bounds as its own settings code reads them (linked into this test): the 10 s of
// its exchanges without KESTREL_DTC_EXCHANGE_MS, which no test waits out, and the edges of what
// the bound variables accept. The opens that use them: adapter_bound_test.cpp, posix/.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "settings.h"

namespace k2test {
namespace {

TEST(AdapterSettings, TheExchangeBoundIsTenSecondsWithoutItsVariable) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value)
            ZK_CORE::platform::setEnvironment("KESTREL_DTC_EXCHANGE_MS", value);
        else
            ZK_CORE::platform::unsetEnvironment("KESTREL_DTC_EXCHANGE_MS");
        int setting = 0;
        std::string error;
        ASSERT_TRUE(kestrel_io::exchangeSettingMilliseconds(setting, error)) << error;
        EXPECT_EQ(setting, 10000) << (value ? "empty" : "unset");
        EXPECT_EQ(kestrel_io::exchangeBoundMs(-1, setting), 10000) << "without a wait bound";
    }
}

// Both variables take 1 to 2147483647 ms: the edges themselves, and one past each.
TEST(AdapterSettings, BoundVariablesTakeTheirEdgesAndRefuseOnePast) {
    using Reader = bool (*)(int&, std::string&);
    const struct {
        const char* name;
        Reader read;
        const char* unset;
    } variables[] = {
        {"KESTREL_DTC_WAIT_MS", kestrel_io::waitBoundMilliseconds, "wait without limit"},
        {"KESTREL_DTC_EXCHANGE_MS", kestrel_io::exchangeSettingMilliseconds, "wait 10000 ms"},
    };
    const struct {
        const char* text;
        int taken;  // 0: refused
    } values[] = {{"0", 0}, {"1", 1}, {"2147483647", 2147483647}, {"2147483648", 0}};
    for (const auto& variable : variables) {
        for (const auto& value : values) {
            ZK_CORE::platform::setEnvironment(variable.name, value.text);
            int bound = 0;
            std::string error;
            const bool taken = variable.read(bound, error);
            EXPECT_EQ(taken, value.taken != 0) << variable.name << "=" << value.text;
            if (value.taken != 0) {
                EXPECT_EQ(bound, value.taken) << variable.name << "=" << value.text;
            } else {
                EXPECT_EQ(error, std::string(variable.name) + " is \"" + value.text +
                                     "\", not a whole number of milliseconds from 1 to "
                                     "2147483647; unset it to " +
                                     variable.unset);
            }
        }
    }
}

}  // namespace
}  // namespace k2test
