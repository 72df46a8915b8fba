// The configuration records on the wire, and the block decode that never overruns the host's
// buffer.
#include "xdr/conf_protocol.h"

#include <vector>

#include <gtest/gtest.h>

#include "xdr/xdr_byte_order.h"

using namespace ZK_CORE::DTC::CONF;

namespace {

std::vector<uint8_t> encode(xdr_codec codec, void* record) {
    // Large enough for the 40000-byte block below; the vector is then cut to the bytes actually
    // written.
    std::vector<uint8_t> bytes(70000);
    xdr_stream stream{};
    xdrmem_create(&stream, bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_ENCODE);
    EXPECT_EQ(codec(&stream, record), 1);
    bytes.resize(xdrmem_getpos(&stream));
    return bytes;
}

}  // namespace

TEST(ConfProtocol, RecordsInWireOrder) {
    // Must come before any encoding, because the expected bytes are big-endian.
    ZK_CORE::DTC::xdr_use_network_order();
    uint8_t data[5] = {1, 2, 3, 4, 5};
    DataBlock block{5, data, 5};
    StoreFileArguments store{&block, const_cast<char*>("/tmp/a"), const_cast<char*>("wb")};
    // A word of 1 precedes the block, then its length 5 and five bytes padded to eight. The path
    // has length 6 and two bytes of padding.
    EXPECT_EQ(encode(StoreFileArguments::codec, &store),
              (std::vector<uint8_t>{0,   0,   0, 1, 0, 0, 0, 5, 1,   2,   3,   4,
                                    5,   0,   0, 0, 0, 0, 0, 6, '/', 't', 'm', 'p',
                                    '/', 'a', 0, 0, 0, 0, 0, 2, 'w', 'b', 0,   0}));
    // The value 0xBEEF still takes a full four-byte word.
    FpgaWriteArguments write{0x10, 0xBEEF};
    EXPECT_EQ(encode(FpgaWriteArguments::codec, &write),
              (std::vector<uint8_t>{0, 0, 0, 0x10, 0, 0, 0xBE, 0xEF}));
}

TEST(ConfProtocol, OversizedReplyBlockFailsWithoutWritingPastTheBuffer) {
    ZK_CORE::DTC::xdr_use_network_order();
    std::vector<uint8_t> big(40000, 0x5A);
    // The limit equals the length here, so the encoding succeeds and only the receiver's smaller
    // limit can fail.
    DataBlock sent{40000, big.data(), 40000};
    int32_t zero = 0;
    ReadVariablesResult reply;
    reply.block = &sent;
    reply.continuation = &zero;
    std::vector<uint8_t> wire = encode(ReadVariablesResult::codec, &reply);

    // Sixteen guard bytes follow the usable block. Since the whole buffer must stay zero, the
    // decode has to reject the length before copying any data.
    std::vector<uint8_t> host(kBlockSize + 16, 0);
    DataBlock received{kBlockSize, host.data(), kBlockSize};
    int32_t continuation = 0;
    ReadVariablesResult decoded;
    decoded.block = &received;
    decoded.continuation = &continuation;
    xdr_stream stream{};
    xdrmem_create(&stream, wire.data(), static_cast<uint32_t>(wire.size()), XDR_DECODE);
    EXPECT_EQ(ReadVariablesResult::codec(&stream, &decoded), 0);
    EXPECT_TRUE(std::all_of(host.begin(), host.end(), [](uint8_t b) { return b == 0; }));
}
