/*
 * Loading firmware through the loader object that open hands out when the device waits in state 2,
 * and the same class on a hand-made function table without a device. The first test follows the
 * full path: open, connect, write and read back, call to start, then handshake, after which the
 * handle serves ordinary calls. The second leaves table entries null to pin down what each method
 * returns then.
 */
#include <cstring>

#include "loader/loader_io_dtc.h"
#include "transport/transport_fixture.h"

using namespace ZK_CORE::DTC;
using k2test::TransportTest;

class FirmwareLoaderTest : public TransportTest {
  protected:
    FirmwareLoaderTest() : TransportTest({"--state", "2"}) {}
};

TEST_F(FirmwareLoaderTest, LoadsStartsAndThenIntroducesTheHost) {
    ASSERT_EQ(open(), 1);
    auto* loader = dynamic_cast<loader_io_dtc*>(loader_);
    ASSERT_NE(loader, nullptr) << "the open made the firmware loader object";
    ASSERT_TRUE(loader->connect());
    EXPECT_EQ(loader->allocate("int_prog", 16, 4), 0u) << "nothing to allocate for firmware";
    const uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(loader->write(image, 0x1000, sizeof image));
    ASSERT_TRUE(loader->fill(0x2000, 8, 0xA5A5A5A5u));
    uint8_t back[8] = {};
    ASSERT_TRUE(loader->read(back, 0x1000, sizeof back));
    EXPECT_EQ(std::memcmp(back, image, sizeof image), 0);
    EXPECT_EQ(loader->call(0x1000), 1) << "started, then the handshake";
    // The id is learned in the handshake, so a nonzero value shows that call() went on to it after
    // the start.
    EXPECT_NE(handle_->clientId, 0u);
    loader->disconnect();
    // disconnect() destroyed the object, so the pointer must not be used again.
    loader_ = nullptr;

    EXPECT_FALSE(sim_.waitForEvent("state", {{"state", 0}}).is_null());
    EXPECT_FALSE(sim_.waitForEvent("handshake").is_null());
    HandleECom record = client(0);
    EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, xdr_void, nullptr, 25), RPC_OK)
        << "an ordinary client end from now on";
}

namespace {

int opens = 0, starts = 0;
// Counts, then returns 0, which connect() takes as success; failStart's 7 is a failure and must
// come back from call() unchanged.
int32_t countOpen(void*) { return ++opens, 0; }
int32_t failStart(void*, uint32_t) { return ++starts, 7; }

}  // namespace

TEST(LoaderIoDtc, MissingFunctionsFailWithoutCallsAndFailedStartSkipsHandshake) {
    loader_ops table{LOADER_OPS_MAGIC, 0,       nullptr,   countOpen, nullptr,
                     nullptr,          nullptr, failStart, nullptr};
    // Allocated with new because disconnect() destroys the object. The one on the stack below is
    // therefore never disconnected.
    auto* loader = new loader_io_dtc(nullptr, &table);
    EXPECT_TRUE(loader->connect());
    EXPECT_EQ(opens, 1);
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_FALSE(loader->read(buffer, 0, 4));
    // A refused read leaves the caller's buffer alone.
    EXPECT_EQ(buffer[0], 9);
    EXPECT_FALSE(loader->write(buffer, 0, 4));
    EXPECT_FALSE(loader->fill(0, 4, 0));
    EXPECT_EQ(loader->call(0x100), 7) << "the start's status; no handshake on a null handle";
    EXPECT_EQ(starts, 1);
    loader->disconnect();  // no close function: only destroys the object

    loader_io_dtc without(nullptr, nullptr);
    EXPECT_FALSE(without.connect());
    EXPECT_EQ(without.call(0), 0);
}
