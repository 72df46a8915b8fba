// ecom_loader against a scripted DTC: what each operation puts on the wire, and what it makes of
// the replies, including replies that a well-behaved DTC never sends.
#include "loader/ecom_loader.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/install_driver_layers.h"
#include "loader/scripted_dtc.h"
#include "xdr/ecomconnection_protocol.h"

namespace k2 = ZK_CORE::DTC;
namespace ec = ZK_CORE::DTC::ecomconnection;
using k2test::ScriptedDtc;

namespace {

// A DTC whose read answers `answered` bytes 0xAB whatever was asked, and whose allocation answers
// `allocateStatus` and address 0x8000.
ScriptedDtc::Serve dtcAnswering(uint32_t answered, int16_t allocateStatus = 0,
                                uint8_t rpcStatus = RPC_OK) {
    return [=](const ScriptedDtc::Request& request) -> std::optional<ScriptedDtc::Reply> {
        ScriptedDtc::Reply reply;
        reply.status = rpcStatus;
        if (request.procedure == ec::Read::number) {
            std::string bytes(answered, '\xAB');
            ec::ReadResult result;
            result.bytes = bytes.data();
            result.length = answered;
            reply.results = k2test::encodeRecord(result);
        } else if (request.procedure == ec::Allocate::number) {
            ec::AllocateResult result;
            result.status = allocateStatus;
            result.address = 0x8000;
            reply.results = k2test::encodeRecord(result);
        } else {
            return std::nullopt;  // one-way
        }
        return reply;
    };
}

}  // namespace

TEST(EcomLoader, ReadCopiesOnlyWhatTheReplyHolds) {
    k2::installDriverLayers();
    const struct {
        uint32_t answered;
        uint32_t asked;
        bool ok;
    } cases[] = {
        {16, 16, true},
        {24, 16, true},  // more than asked: the first 16 are taken
        {8, 16, false},  // short: no bytes that never came
        {0, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.answered) + " answered for " + std::to_string(c.asked));
        ScriptedDtc dtc(dtcAnswering(c.answered));
        HandleECom client = dtc.client();
        k2::ecom_loader io(&client);
        uint8_t buffer[32];
        std::memset(buffer, 0x11, sizeof buffer);
        EXPECT_EQ(io.read(buffer, 0x4000, c.asked), c.ok);
        for (uint32_t i = 0; i < sizeof buffer; ++i) {
            const uint8_t expected = c.ok && i < c.asked ? 0xAB : 0x11;
            ASSERT_EQ(buffer[i], expected) << "byte " << i;
        }
        ASSERT_EQ(dtc.requests().size(), 1u);
        ec::ReadArguments sent;
        ASSERT_TRUE(k2test::decodeRecord(dtc.requests()[0].arguments, sent));
        EXPECT_EQ(dtc.requests()[0].procedure, 6);
        EXPECT_EQ(sent.address, 0x4000);
        EXPECT_EQ(sent.length, int32_t(c.asked));
    }
}

TEST(EcomLoader, AllocateAnswersZeroForAnyFailure) {
    k2::installDriverLayers();
    const struct {
        int16_t dtcStatus;
        uint8_t rpcStatus;
        uint32_t address;
    } cases[] = {{0, RPC_OK, 0x8000}, {1, RPC_OK, 0}, {0, RPC_BAD_METHOD, 0}};
    for (const auto& c : cases) {
        ScriptedDtc dtc(dtcAnswering(0, c.dtcStatus, c.rpcStatus));
        HandleECom client = dtc.client();
        k2::ecom_loader io(&client);
        EXPECT_EQ(io.allocate("int_data", 100, 8), c.address);
        ec::AllocateArguments sent;
        ASSERT_TRUE(k2test::decodeRecord(dtc.requests().at(0).arguments, sent));
        EXPECT_STREQ(sent.memoryClass, "int_data");
        EXPECT_EQ(sent.size, 100);
        EXPECT_EQ(sent.alignment, 8);
        k2test::freeRecord(sent);
    }
    // No reply at all: the call ends with the receive failure, which also counts as status 2.
    ScriptedDtc silent([](const ScriptedDtc::Request&) { return std::nullopt; });
    HandleECom client = silent.client();
    k2::ecom_loader io(&client);
    EXPECT_EQ(io.allocate("int_prog", 4, 4), 0u);
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_FALSE(io.read(buffer, 0, 4));
    EXPECT_EQ(buffer[0], 1);
}

TEST(EcomLoader, OneWayOperationsSendTheirArgumentsAndWaitForNothing) {
    k2::installDriverLayers();
    ScriptedDtc dtc(dtcAnswering(0));
    HandleECom client = dtc.client();
    k2::ecom_loader io(&client);
    EXPECT_TRUE(io.connect());
    std::string block(1024, 'w');
    EXPECT_TRUE(io.write(block.data(), 0x100, 1024)) << "a whole 1024-byte block fits one call";
    EXPECT_TRUE(io.fill(0x200, 64, 0xDEADBEEF));
    EXPECT_EQ(io.call(0x300), RPC_OK);
    EXPECT_EQ(io.callList(0x400, 3), RPC_OK);
    io.disconnect();

    const auto& requests = dtc.requests();
    ASSERT_EQ(requests.size(), 4u);
    ec::WriteArguments write;
    ASSERT_TRUE(k2test::decodeRecord(requests[0].arguments, write));
    EXPECT_EQ(requests[0].procedure, 4);
    EXPECT_EQ(write.length, 1024u);
    EXPECT_EQ(std::string(write.bytes, write.length), block);
    EXPECT_EQ(write.address, 0x100);
    k2test::freeRecord(write);
    ec::FillArguments fill;
    ASSERT_TRUE(k2test::decodeRecord(requests[1].arguments, fill));
    EXPECT_EQ(requests[1].procedure, 5);
    EXPECT_EQ(fill.address, 0x200);
    EXPECT_EQ(fill.length, 64);
    EXPECT_EQ(uint32_t(fill.value), 0xDEADBEEFu);
    ec::CallArguments call;
    ASSERT_TRUE(k2test::decodeRecord(requests[2].arguments, call));
    EXPECT_EQ(requests[2].procedure, 7);
    EXPECT_EQ(call.address, 0x300);
    ec::CallListArguments list;
    ASSERT_TRUE(k2test::decodeRecord(requests[3].arguments, list));
    EXPECT_EQ(requests[3].procedure, 8);
    EXPECT_EQ(list.address, 0x400);
    EXPECT_EQ(list.count, 3);
    for (const auto& request : requests) EXPECT_EQ(request.service, 0);
}
