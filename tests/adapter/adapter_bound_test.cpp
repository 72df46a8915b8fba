// KESTREL_DTC_WAIT_MS bounds every wait of the adapter, not only the wait for a reply: the answer
// of an open and each firmware loader operation end within it too. Without it they end within
// KESTREL_DTC_EXCHANGE_MS (10 s when unset: adapter_settings_test.cpp).
#include <cstdlib>
#include <string>

#include "adapter/silent_dtc.h"
#include "adapter_fixture.h"
#include "platform/environment.h"

namespace k2test {
namespace {

// The bound variables of a case: null leaves one unset.
struct Bounds {
    const char* wait;
    const char* exchange;
};

void setBounds(const Bounds& bounds) {
    if (bounds.wait) ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", bounds.wait);
    if (bounds.exchange)
        ZK_CORE::platform::setEnvironment("KESTREL_DTC_EXCHANGE_MS", bounds.exchange);
}

// Each ends after 300 ms: the wait bound holds for every wait, above the exchange bound too.
const Bounds kBounds[] = {{"300", nullptr}, {nullptr, "300"}, {"300", "5000"}};

std::string named(const Bounds& bounds) {
    return std::string("wait ") + (bounds.wait ? bounds.wait : "unset") + ", exchange " +
           (bounds.exchange ? bounds.exchange : "unset");
}

TEST(AdapterBound, AnOpenThatIsNeverAnsweredEndsWithinTheBound) {
    SilentDtc dtc(-1);
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", dtc.address());
    for (const Bounds& bounds : kBounds) {
        setBounds(bounds);
        SimAdapter io;
        DTC_IO_Handle handle = 0;
        EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR) << named(bounds);
        EXPECT_EQ(std::string(io.getError()),
                  "the DTC at " + dtc.address() + " did not answer within 300 ms")
            << named(bounds);
        ZK_CORE::platform::unsetEnvironment("KESTREL_DTC_WAIT_MS");
        ZK_CORE::platform::unsetEnvironment("KESTREL_DTC_EXCHANGE_MS");
    }
}

TEST(AdapterBound, ALoaderOperationThatIsNeverAnsweredEndsWithinTheBound) {
    SilentDtc dtc(DTC_IO_STATE_WAIT_FIRMWARE);
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", dtc.address());
    for (const Bounds& bounds : {kBounds[0], kBounds[1]}) {
        setBounds(bounds);
        SimAdapter io;
        DTC_IO_Handle handle = 0;
        ASSERT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK) << io.getError();
        void* info = nullptr;
        ASSERT_EQ(io.getState(handle, &info), DTC_IO_STATE_WAIT_FIRMWARE);
        ASSERT_NE(info, nullptr);
        const auto* table = static_cast<const loader_ops*>(info);
        const std::uint8_t bytes[4] = {1, 2, 3, 4};
        // A write is answered at once; the start collects its answer first, and that wait is bound.
        EXPECT_EQ(table->write(table->context, bytes, 0x1000, 4), DTC_IO_OK);
        EXPECT_EQ(table->start(table->context, 0x1000), DTC_IO_ERROR);
        EXPECT_EQ(std::string(io.getError()),
                  "the DTC at " + dtc.address() + " did not answer within 300 ms")
            << named(bounds);
        EXPECT_EQ(table->fill(table->context, 0x1000, 4, 0), DTC_IO_ERROR)
            << "the connection stays closed";
        EXPECT_EQ(io.close(handle), DTC_IO_OK);
        ZK_CORE::platform::unsetEnvironment("KESTREL_DTC_WAIT_MS");
        ZK_CORE::platform::unsetEnvironment("KESTREL_DTC_EXCHANGE_MS");
    }
}

}  // namespace
}  // namespace k2test
