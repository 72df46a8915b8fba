/*
 * The message layer below the calls: sending to a port, discarding what is pending, and handling a
 * message too short to be a reply. The simulator's event list shows what reached the device, and
 * its "send" command queues messages towards the host. The discard tests rely on timing, since an
 * idle connection is recognised by waiting for it.
 */
#include <chrono>
#include <cstring>

#include "transport/transport_fixture.h"

using namespace ZK_CORE::DTC;
using k2test::TransportTest;

TEST_F(TransportTest, SendPortPrefixesTheClientIdOnPortZeroOnly) {
    ASSERT_EQ(open(), 1);
    // Both sizes give one shared buffer, so a later request reuses the memory of an earlier one.
    EXPECT_EQ(RPCENV_GetBuf(0), RPCENV_GetBuf(70000)) << "always the same area";
    auto* buffer = static_cast<uint8_t*>(RPCENV_GetBuf(12));
    std::memset(buffer, 0xAB, 12);
    ASSERT_EQ(RPCENV_Send_Port(handle_, 0, buffer, 12), 1);
    ASSERT_EQ(RPCENV_Send_Port(handle_, 5, buffer, 12), 1);
    // 12 bytes of body plus the 4-byte client id make 16 on port 0; port 5 carries the 12 bytes as
    // they are.
    const auto zero = sim_.waitForEvent("message", {{"port", 0}, {"length", 16}});
    ASSERT_FALSE(zero.is_null());
    EXPECT_EQ(zero["client_id"].get<uint32_t>(), handle_->clientId);
    EXPECT_FALSE(sim_.waitForEvent("message", {{"port", 5}, {"length", 12}}).is_null());
}

TEST_F(TransportTest, SendOnABadHandleIsReported) {
    testing::internal::CaptureStdout();
    uint8_t body[4] = {};
    EXPECT_EQ(RPCENV_Send_Port(nullptr, 5, body, 4), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "E_RPCENV_FILEHANDLE(-2) Invalid file handle\n");
}

TEST_F(TransportTest, DiscardOnAnIdleConnectionWaitsOnceOnEachConnection) {
    ASSERT_EQ(open(), 1);
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    EXPECT_EQ(RPCENV_DiscardMsg(handle_), 0);
    const auto mainOnly = Clock::now() - start;
    EXPECT_GE(mainOnly, std::chrono::milliseconds(100));

    // Asking for this id brings in a second connection, so the next discard waits twice: 2 x 100
    // ms.
    ASSERT_GE(EMU_getQLNKid(handle_), 0);
    start = Clock::now();
    EXPECT_EQ(RPCENV_DiscardMsg(handle_), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200)) << "one wait per connection";
}

TEST_F(TransportTest, DiscardThrowsAwayWhatIsPending) {
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(sim_.control("send 7 01020304"), "ok");
    ASSERT_EQ(sim_.control("send 7 0506"), "ok");
    // One call removes both messages: it returns 1 for having found something, and the next
    // returns 0.
    EXPECT_EQ(RPCENV_DiscardMsg(handle_), 1);
    EXPECT_EQ(RPCENV_DiscardMsg(handle_), 0);
}

TEST_F(TransportTest, ShortMessageIsDroppedWithBadReplyStatus) {
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(sim_.control("send 0 01020304"), "ok");
    ASSERT_EQ(sim_.control("set drop-after 1"), "ok");
    HandleECom record = client(0);
    testing::internal::CaptureStdout();
    // The ping's request ends the connection after the four bytes were sent: nothing else arrives.
    EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, xdr_void, nullptr, 25), RPC_BAD_REPLY);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("E_RPCENV_IO_ERROR(-6) No connection", 0), 0u) << printed;
}
