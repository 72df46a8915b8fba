// The memory stream: byte-order phases, space accounting, position, inline blocks and the RPC
// header codec. Each test runs in a fresh process, so the byte-order switch starts native.
#include <climits>

#include <gtest/gtest.h>

#include "support/fresh_process.h"
#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_rpc_header.h"
#include "xdr/xdr_test_util.h"

using namespace k2test;
using ZK_CORE::DTC::xdr_native_order;
using ZK_CORE::DTC::xdr_use_network_order;

namespace {

// Each call has its own encoder, so the bytes show the byte order in force at the moment of the
// call. That lets a test call it before and after the switch.
Bytes encodeInt(int32_t value) {
    Encoder encoder;
    EXPECT_EQ(xdr_int(&encoder.stream, &value), 1);
    return encoder.bytes();
}

int32_t decodeInt(const Bytes& wire) {
    Decoder decoder(wire);
    int32_t value = 0;
    EXPECT_EQ(xdr_int(&decoder.stream, &value), 1);
    return value;
}

}  // namespace

// Needs the switch unmade, as a new process has it.
TEST(XdrByteOrder, NativeUntilSwitchedThenBigEndianForGood) {
    if (k2test::ranInFreshProcess()) return;
    EXPECT_TRUE(xdr_native_order());
    EXPECT_EQ(encodeInt(0x01020304), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(decodeInt({0x04, 0x03, 0x02, 0x01}), 0x01020304);

    xdr_use_network_order();
    EXPECT_FALSE(xdr_native_order());
    EXPECT_EQ(encodeInt(0x01020304), (Bytes{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(decodeInt({0x01, 0x02, 0x03, 0x04}), 0x01020304);

    xdr_use_network_order();  // a second switch changes nothing
    EXPECT_EQ(encodeInt(0x01020304), (Bytes{0x01, 0x02, 0x03, 0x04}));
}

TEST(XdrByteOrder, ByteStringsAndTheRpcHeaderAreNeverReordered) {
    xdr_use_network_order();
    const uint8_t header[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Encoder encoder;
    // The codec serves both directions and so takes a writable pointer, hence the cast.
    ASSERT_EQ(ZK_CORE::DTC::xdr_rpc_header(&encoder.stream, const_cast<uint8_t*>(header)), 1);
    // xdrmem_putbytes adds no padding: the three bytes make a total of 11, where xdr_opaque would
    // have filled the unit up to 12.
    ASSERT_EQ(xdrmem_putbytes(&encoder.stream, "\x0a\x0b\x0c", 3), 1);
    EXPECT_EQ(encoder.bytes(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0x0a, 0x0b, 0x0c}));

    // Any operation but XDR_ENCODE reads the header.
    for (int32_t operation : std::initializer_list<int32_t>{XDR_DECODE, XDR_FREE, 3}) {
        Bytes wire{8, 7, 6, 5, 4, 3, 2, 1};
        xdr_stream stream{};
        xdrmem_create(&stream, wire.data(), 8, operation);
        uint8_t read[8] = {};
        ASSERT_EQ(ZK_CORE::DTC::xdr_rpc_header(&stream, read), 1) << operation;
        EXPECT_EQ(Bytes(read, read + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
        // The first read used up all 8 bytes, so a second header no longer fits.
        EXPECT_EQ(ZK_CORE::DTC::xdr_rpc_header(&stream, read), 0);
    }
}

TEST(XdrStream, CreateSetsTheBufferAndKeepsTheCallersFields) {
    uint8_t buffer[16];
    xdr_stream stream{};
    // These two fields are set before the call to show that xdrmem_create leaves them alone and
    // writes only the operation, the buffer pointers and the remaining size.
    stream.reserved = 0x5A5A5A5A;
    stream.context = &stream;
    xdrmem_create(&stream, buffer, sizeof buffer, XDR_DECODE);
    EXPECT_EQ(stream.operation, XDR_DECODE);
    EXPECT_EQ(stream.base, buffer);
    EXPECT_EQ(stream.cursor, buffer);
    EXPECT_EQ(stream.remaining, 16);
    EXPECT_EQ(stream.reserved, 0x5A5A5A5Au);
    EXPECT_EQ(stream.context, &stream);

    // Reused on the same record, it starts over.
    int32_t value = 1;
    // The write succeeds on a stream opened for decoding, as xdrmem_putlong does not look at the
    // operation. It moves the cursor, so the position of 0 after the second create is a real
    // reset.
    ASSERT_EQ(xdrmem_putlong(&stream, &value), 1);
    xdrmem_create(&stream, buffer + 4, 8, XDR_ENCODE);
    EXPECT_EQ(xdrmem_getpos(&stream), 0u);
    EXPECT_EQ(stream.remaining, 8);
    xdrmem_destroy(&stream);
}

TEST(XdrStream, AFailedRequestFailsEveryLaterOne) {
    uint8_t buffer[8];
    xdr_stream stream{};
    xdrmem_create(&stream, buffer, sizeof buffer, XDR_ENCODE);
    int32_t value = 7;
    EXPECT_EQ(xdr_int(&stream, &value), 1);
    EXPECT_EQ(xdr_int(&stream, &value), 1);
    EXPECT_EQ(stream.remaining, 0);  // an exact fit succeeds
    EXPECT_EQ(xdr_int(&stream, &value), 0);
    EXPECT_EQ(xdrmem_getpos(&stream), 8u);
    // The refused request was still subtracted, 0 - 4, while the cursor stayed at 8. This negative
    // remaining is what makes the later requests fail.
    EXPECT_EQ(stream.remaining, -4);
    uint8_t* cursor = stream.cursor;

    uint8_t byte = 0;
    // Even zero bytes are refused now, though a healthy stream accepts them: 0 is still more than
    // the negative space left.
    EXPECT_EQ(xdrmem_putbytes(&stream, &byte, 0), 0);
    EXPECT_EQ(xdrmem_getbytes(&stream, &byte, 0), 0);
    EXPECT_EQ(xdrmem_getlong(&stream, &value), 0);
    EXPECT_EQ(xdrmem_putlong(&stream, &value), 0);
    EXPECT_EQ(stream.cursor, cursor);
    EXPECT_EQ(xdrmem_getpos(&stream), 8u);
}

TEST(XdrStream, LengthsAreUnsignedAndAccountedBySubtraction) {
    struct Case {
        int32_t remaining;
        uint32_t length;
        bool fits;
        int32_t remainingAfter;
    };
    // The subtraction stops at INT32_MIN and does not wrap. 16 - 0x80000000 is INT32_MIN + 16 and
    // still fits, but 16 - 0xFFFFFFFF lies far below the range; wrapped to 32 bits it would come
    // out as 17 and revive the failed stream.
    const Case cases[] = {
        {16, 16, true, 0},
        {16, 17, false, -1},
        {16, 0, true, 16},
        {16, 0x80000000u, false, INT32_MIN + 16},  // negative as a signed length
        {16, 0xFFFFFFFFu, false, INT32_MIN},
        {0, 1, false, -1},
    };
    for (const Case& c : cases) {
        for (bool put : {true, false}) {
            // The stream owns the first 16 bytes and the caller's data is in the last 16, so the
            // largest copy that fits never overlaps itself.
            Bytes buffer(32, 0);
            xdr_stream stream{};
            xdrmem_create(&stream, buffer.data(), static_cast<uint32_t>(c.remaining), XDR_ENCODE);
            int32_t result = put ? xdrmem_putbytes(&stream, buffer.data() + 16, c.length)
                                 : xdrmem_getbytes(&stream, buffer.data() + 16, c.length);
            SCOPED_TRACE(testing::Message() << c.remaining << " " << c.length << " put " << put);
            EXPECT_EQ(result, c.fits ? 1 : 0);
            EXPECT_EQ(stream.remaining, c.remainingAfter);
            EXPECT_EQ(xdrmem_getpos(&stream), c.fits ? c.length : 0u);
        }
    }
}

TEST(XdrStream, InlineReservesOrRefusesWithoutHarm) {
    uint8_t buffer[12];
    xdr_stream stream{};
    xdrmem_create(&stream, buffer, sizeof buffer, XDR_DECODE);
    // Unlike a put or get that does not fit, a refused inline request charges nothing: remaining
    // stays 12 and the stream can still be used. Lengths from 0x80000000 up must not pass as
    // negative numbers.
    EXPECT_EQ(xdrmem_inline(&stream, 13), nullptr);
    EXPECT_EQ(xdrmem_inline(&stream, 0x80000000u), nullptr);
    EXPECT_EQ(xdrmem_inline(&stream, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(stream.remaining, 12);
    EXPECT_EQ(xdrmem_getpos(&stream), 0u);

    EXPECT_EQ(xdrmem_inline(&stream, 8), buffer);
    EXPECT_EQ(xdrmem_getpos(&stream), 8u);
    EXPECT_EQ(xdrmem_inline(&stream, 4), buffer + 8);
    EXPECT_EQ(stream.remaining, 0);
    EXPECT_EQ(xdrmem_inline(&stream, 1), nullptr);
    // A request for zero bytes succeeds even at the end of the buffer, so null from xdrmem_inline
    // means refusal and nothing else.
    EXPECT_NE(xdrmem_inline(&stream, 0), nullptr);

    // An inline block serves encoding too: the operation is not looked at.
    stream.operation = 3;
    xdrmem_setpos(&stream, 0);
    EXPECT_EQ(xdrmem_inline(&stream, 4), buffer);
}

TEST(XdrStream, SetposMovesWithinTheEndOnly) {
    uint8_t buffer[16];
    xdr_stream stream{};
    xdrmem_create(&stream, buffer, sizeof buffer, XDR_ENCODE);
    int32_t value = 1;
    ASSERT_EQ(xdr_int(&stream, &value), 1);
    ASSERT_EQ(xdr_int(&stream, &value), 1);

    // The end is the cursor plus what remains, 8 + 8 = 16. Position 17 is past it, and a refused
    // move changes neither the cursor nor the remaining size.
    EXPECT_EQ(xdrmem_setpos(&stream, 17), 0);
    EXPECT_EQ(xdrmem_setpos(&stream, 0xFFFFFFFFu), 0);
    EXPECT_EQ(xdrmem_getpos(&stream), 8u);
    EXPECT_EQ(stream.remaining, 8);

    EXPECT_EQ(xdrmem_setpos(&stream, 16), 1);
    EXPECT_EQ(stream.remaining, 0);
    EXPECT_EQ(xdrmem_setpos(&stream, 0), 1);
    EXPECT_EQ(stream.cursor, buffer);
    EXPECT_EQ(stream.remaining, 16);  // rewinding restores the full size
    EXPECT_EQ(xdrmem_setpos(&stream, 4), 1);
    EXPECT_EQ(xdrmem_getpos(&stream), 4u);
    EXPECT_EQ(stream.remaining, 12);

    // After a failed request the end is where cursor plus the (negative) remaining points.
    ASSERT_EQ(xdrmem_setpos(&stream, 12), 1);
    // At position 12 with 4 left, asking for 8 leaves -4, so the end is now taken to be 12 - 4 =
    // 8. Position 9 is refused, while 8 is accepted with nothing left: the failure has cost the
    // stream the last 8 bytes of its buffer.
    ASSERT_EQ(xdrmem_putbytes(&stream, buffer, 8), 0);
    EXPECT_EQ(xdrmem_setpos(&stream, 9), 0);
    EXPECT_EQ(xdrmem_setpos(&stream, 8), 1);
    EXPECT_EQ(stream.remaining, 0);
}

TEST(XdrStream, MissingStreamBufferOrValueFailsInsteadOfCrashing) {
    int32_t value = 0;
    EXPECT_EQ(xdrmem_getlong(nullptr, &value), 0);
    EXPECT_EQ(xdrmem_putlong(nullptr, &value), 0);
    EXPECT_EQ(xdrmem_getpos(nullptr), 0u);
    EXPECT_EQ(xdrmem_setpos(nullptr, 0), 0);
    EXPECT_EQ(xdrmem_inline(nullptr, 0), nullptr);
    // Returns nothing to check; the test is that the call comes back.
    xdrmem_create(nullptr, nullptr, 4, XDR_ENCODE);

    xdr_stream stream{};
    // The size of 64 is ignored when the buffer is null, so the first request fails for lack of
    // space and no codec writes through the null pointer.
    xdrmem_create(&stream, nullptr, 64, XDR_ENCODE);  // no buffer holds nothing
    EXPECT_EQ(stream.remaining, 0);
    EXPECT_EQ(xdr_int(&stream, &value), 0);

    uint8_t buffer[8];
    xdrmem_create(&stream, buffer, sizeof buffer, XDR_ENCODE);
    EXPECT_EQ(xdrmem_putlong(&stream, nullptr), 0);
    EXPECT_EQ(xdrmem_putbytes(&stream, nullptr, 4), 0);
    EXPECT_EQ(xdrmem_getbytes(&stream, nullptr, 4), 0);
    EXPECT_EQ(xdr_int(&stream, nullptr), 0);
    // Requests with a null value are turned down before the accounting, so the stream keeps its 8
    // bytes and stays usable.
    EXPECT_EQ(stream.remaining, 8);
}
