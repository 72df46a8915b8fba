// KESTREL_DTC_WAIT_MS bounds every wait of the adapter, not only the wait for a reply: the answer
// of an open and each firmware loader operation end within it too (without it they wait 10 s).
#include <cstdlib>
#include <string>

#include "adapter/silent_dtc.h"
#include "adapter_fixture.h"
#include "platform/environment.h"

namespace k2test {
namespace {

TEST(AdapterBound, AnOpenThatIsNeverAnsweredEndsWithinTheWaitBound) {
    SilentDtc dtc(-1);
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", dtc.address());
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "300");
    SimAdapter io;
    DTC_IO_Handle handle = 0;
    EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR);
    EXPECT_EQ(std::string(io.getError()),
              "the DTC at " + dtc.address() + " did not answer within 300 ms");
}

TEST(AdapterBound, ALoaderOperationThatIsNeverAnsweredEndsWithinTheWaitBound) {
    SilentDtc dtc(DTC_IO_STATE_WAIT_FIRMWARE);
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", dtc.address());
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "300");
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
              "the DTC at " + dtc.address() + " did not answer within 300 ms");
    EXPECT_EQ(table->fill(table->context, 0x1000, 4, 0), DTC_IO_ERROR)
        << "the connection stays closed";
    EXPECT_EQ(io.close(handle), DTC_IO_OK);
}

}  // namespace
}  // namespace k2test
