// The RPC header view against the header's byte layout, written out by hand.
#include "xdr/rpc_header.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using ZK_CORE::DTC::RpcHeader;

namespace {

std::vector<uint8_t> bytesOf(const RpcHeader& header) {
    // storeTo gets a bare pointer, so the vector must have the header's eight bytes before the
    // call.
    std::vector<uint8_t> out(8);
    header.storeTo(out.data());
    return out;
}

TEST(RpcHeader, RequestAndReplyLayouts) {
    // Two-byte fields are stored low byte first: client 0x0102 becomes 02 01, after the service's
    // 05 00, procedure 3 and direction 1.
    const RpcHeader request = RpcHeader::request(5, 3, 0x0102, 7);
    EXPECT_EQ(bytesOf(request),
              (std::vector<uint8_t>{0x05, 0x00, 0x03, 0x01, 0x02, 0x01, 0x07, 0x00}));
    EXPECT_EQ(request.serviceId(), 5);
    EXPECT_EQ(request.procedure(), 3);
    EXPECT_EQ(request.direction(), 1);
    EXPECT_EQ(request.clientId(), 0x0102);
    EXPECT_EQ(request.sequence(), 7);

    // A reply has its status where a request has the procedure, and the answered sequence where a
    // request has the client.
    const RpcHeader reply = RpcHeader::reply(4, 0xA1B2);
    EXPECT_EQ(bytesOf(reply),
              (std::vector<uint8_t>{0x00, 0x00, 0x04, 0x02, 0xB2, 0xA1, 0x00, 0x00}));
    EXPECT_EQ(reply.status(), 4);
    EXPECT_EQ(reply.answeredSequence(), 0xA1B2);
}

TEST(RpcHeader, ParseAndSettersTouchOnlyTheirBytes) {
    const uint8_t wire[8] = {0xFE, 0xCA, 0x09, 0x02, 0x34, 0x12, 0x78, 0x56};
    RpcHeader header = RpcHeader::parse(wire);
    EXPECT_EQ(header.serviceId(), 0xCAFE);
    EXPECT_EQ(header.clientId(), 0x1234);
    EXPECT_EQ(header.sequence(), 0x5678);
    // Only bytes 2 and 3 change, from 09 02 to 08 00.
    header.setStatus(8);
    header.setDirection(0);
    EXPECT_EQ(bytesOf(header),
              (std::vector<uint8_t>{0xFE, 0xCA, 0x08, 0x00, 0x34, 0x12, 0x78, 0x56}));
}

}  // namespace
