// The single-value codecs as tables of wire bytes: encode gives the bytes, decode gives the value
// back, a decode that does not fit leaves the value alone, XDR_FREE touches nothing and unknown
// operations fail. Big-endian units unless a test says otherwise.
#include <climits>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "support/fresh_process.h"
#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_test_util.h"

using namespace k2test;

namespace {

// Switching in SetUp is harmless when repeated, but it can't be undone, so the native-order test
// below is kept off this fixture.
class XdrPrimitives : public testing::Test {
  protected:
    void SetUp() override { ZK_CORE::DTC::xdr_use_network_order(); }
};

// Encodes `value` and expects `wire`; decodes `wire` (which may differ from what encoding gives,
// to show what decode keeps) and expects `decoded`.
template <typename T>
struct Case {
    // value and decoded differ where encoding normalises: the bool case {7, {0, 0, 0, 1}, 1} sends
    // 1 for a 7 and reads back 1.
    T value;
    Bytes wire;
    T decoded;
};

// The value is a local copy, so its address can be given to a codec that takes a writable pointer.
template <typename T, typename Codec>
void checkEncode(Codec codec, T value, const Bytes& wire) {
    Encoder encoder;
    ASSERT_EQ(codec(&encoder.stream, &value), 1);
    EXPECT_EQ(hex(encoder.bytes()), hex(wire));
}

// Use it alone for wire bytes that our encoder would never produce. The comparison is by bits,
// which tells -0.0 from 0.0 and lets a NaN match itself, and the position check proves that the
// whole wire was consumed.
template <typename T, typename Codec>
void checkDecode(Codec codec, const Bytes& wire, T decoded) {
    Decoder decoder(wire);
    T value{};
    ASSERT_EQ(codec(&decoder.stream, &value), 1);
    EXPECT_EQ(std::memcmp(&value, &decoded, sizeof(T)), 0) << hex(wire);
    EXPECT_EQ(decoder.position(), wire.size());
}

template <typename T, typename Codec>
void checkTable(Codec codec, const std::vector<Case<T>>& cases) {
    for (const Case<T>& c : cases) {
        // The trace names the row by its wire bytes, since a failure inside the helpers would
        // otherwise report only the helper's line. A failed ASSERT in checkEncode leaves that
        // helper only; the decode of the same row still runs.
        SCOPED_TRACE(hex(c.wire));
        checkEncode(codec, c.value, c.wire);
        checkDecode(codec, c.wire, c.decoded);
    }
}

}  // namespace

TEST_F(XdrPrimitives, ThirtyTwoBitUnits) {
    std::vector<Case<int32_t>> ints = {
        {0, {0, 0, 0, 0}, 0},
        {0x01020304, {1, 2, 3, 4}, 0x01020304},
        {-1, {0xff, 0xff, 0xff, 0xff}, -1},
        {INT32_MIN, {0x80, 0, 0, 0}, INT32_MIN},
        {INT32_MAX, {0x7f, 0xff, 0xff, 0xff}, INT32_MAX},
    };
    std::vector<Case<uint32_t>> units = {
        {0xFFFFFFFFu, {0xff, 0xff, 0xff, 0xff}, 0xFFFFFFFFu},
        {0x80000001u, {0x80, 0, 0, 1}, 0x80000001u},
    };
    // xdr_long and xdr_u_long run on the same 32-bit tables as xdr_int and xdr_u_int: here they
    // work on four-byte values, whatever the size of the platform's own long.
    checkTable(xdr_int, ints);
    checkTable(xdr_long, ints);
    checkTable(xdr_enum, ints);
    checkTable(xdr_u_int, units);
    checkTable(xdr_u_long, units);
    checkTable(xdr_uint32_t, units);
}

TEST_F(XdrPrimitives, ShortsWidenAndKeepTheLowHalf) {
    checkTable<int16_t>(xdr_short, {
                                       {-2, {0xff, 0xff, 0xff, 0xfe}, -2},
                                       {0x7fff, {0, 0, 0x7f, 0xff}, 0x7fff},
                                       {INT16_MIN, {0xff, 0xff, 0x80, 0}, INT16_MIN},
                                   });
    // The upper half is dropped without a range check: 0x12340005 decodes to 5 and not to a
    // failure. Encoding 5 would give other bytes, so this is a decode-only check.
    checkDecode<int16_t>(xdr_short, {0x12, 0x34, 0x00, 0x05}, 5);
    checkTable<uint16_t>(xdr_u_short, {
                                          {0xffff, {0, 0, 0xff, 0xff}, 0xffff},
                                          {0x8000, {0, 0, 0x80, 0}, 0x8000},
                                      });
    checkDecode<uint16_t>(xdr_u_short, {0x12, 0x34, 0xab, 0xcd}, 0xabcd);
}

TEST_F(XdrPrimitives, CharsAreSignExtendedEvenWhenUnsigned) {
    checkTable<unsigned char>(xdr_u_char, {
                                              {200, {0xff, 0xff, 0xff, 0xc8}, 200},
                                              {0x7f, {0, 0, 0, 0x7f}, 0x7f},
                                              {0xff, {0xff, 0xff, 0xff, 0xff}, 0xff},
                                          });
    // The zero-extended form, which the standard codec sends for 200, decodes to the same value as
    // our sign-extended one, because only the low byte counts.
    checkDecode<unsigned char>(xdr_u_char, {0, 0, 0, 0xc8}, 200);
    checkDecode<unsigned char>(xdr_u_char, {0x12, 0x34, 0x56, 0x78}, 0x78);
    checkTable<char>(
        xdr_char, {
                      {'A', {0, 0, 0, 0x41}, 'A'},
                      {static_cast<char>(0x80), {0xff, 0xff, 0xff, 0x80}, static_cast<char>(0x80)},
                  });
    // 0x00000141 is outside the range of a char; its low byte 0x41 is kept and the rest is
    // ignored.
    checkDecode<char>(xdr_char, {0, 0, 1, 0x41}, 'A');
}

TEST_F(XdrPrimitives, BoolsTravelAndLandAsZeroOrOne) {
    checkTable<int32_t>(xdr_bool, {
                                      {0, {0, 0, 0, 0}, 0},
                                      {1, {0, 0, 0, 1}, 1},
                                      {7, {0, 0, 0, 1}, 1},
                                      {INT32_MIN, {0, 0, 0, 1}, 1},
                                  });
    checkDecode<int32_t>(xdr_bool, {0, 0, 0, 7}, 1);
    checkDecode<int32_t>(xdr_bool, {0x80, 0, 0, 0}, 1);
}

TEST_F(XdrPrimitives, FloatsAreTheirBitPattern) {
    checkTable<float>(xdr_float, {
                                     {1.0f, {0x3f, 0x80, 0, 0}, 1.0f},
                                     {-0.0f, {0x80, 0, 0, 0}, -0.0f},
                                     {INFINITY, {0x7f, 0x80, 0, 0}, INFINITY},
                                 });
    // The NaN is built from its bits to give it a payload, 0x12345 under the quiet bit. A codec
    // that replaced it with a default NaN would fail the comparison.
    float nan;
    const uint32_t nanBits = 0x7fc12345;
    std::memcpy(&nan, &nanBits, 4);
    checkTable<float>(xdr_float, {{nan, {0x7f, 0xc1, 0x23, 0x45}, nan}});
}

TEST_F(XdrPrimitives, DoublesSendTheLowerAddressedWordFirst) {
    double pattern;
    // Every byte of the pattern differs, so any misplaced one shows. The low word 89abcdef goes
    // first and 01234567 second, each of them big-endian.
    const uint64_t bits = 0x0123456789abcdefull;
    std::memcpy(&pattern, &bits, 8);
    checkTable<double>(xdr_double,
                       {
                           {1.0, {0, 0, 0, 0, 0x3f, 0xf0, 0, 0}, 1.0},
                           {pattern, {0x89, 0xab, 0xcd, 0xef, 1, 0x23, 0x45, 0x67}, pattern},
                           {-2.5, {0, 0, 0, 0, 0xc0, 0x04, 0, 0}, -2.5},
                       });
}

// Needs the switch unmade, as a new process has it.
TEST(XdrPrimitivesNative, UnitsKeepTheHostOrderBeforeTheSwitch) {
    if (k2test::ranInFreshProcess()) return;
    checkTable<int32_t>(xdr_int, {{0x01020304, {4, 3, 2, 1}, 0x01020304}});
    checkTable<int16_t>(xdr_short, {{-2, {0xfe, 0xff, 0xff, 0xff}, -2}});
    checkTable<unsigned char>(xdr_u_char, {{200, {0xc8, 0xff, 0xff, 0xff}, 200}});
    // The memory image of a double on the little-endian host.
    checkTable<double>(xdr_double, {{1.0, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, 1.0}});
}

namespace {

// Every value codec, run through call_indirect_xdr_func on an 8-byte value.
struct NamedCodec {
    const char* name;
    xdr_codec codec;
    // Bytes taken on the wire, not in memory: shorts and chars also fill a whole four-byte unit.
    uint32_t wireSize;
};

// A codec added here is covered by both loops below, the short decode and the free and unknown
// operations. It must work on a value of at most 8 bytes, since that is all the loops provide.
// xdr_void is left out because it moves no bytes, and has its own checks.
const NamedCodec kValueCodecs[] = {
    {"xdr_int", asCodec(xdr_int), 4},           {"xdr_u_int", asCodec(xdr_u_int), 4},
    {"xdr_long", asCodec(xdr_long), 4},         {"xdr_u_long", asCodec(xdr_u_long), 4},
    {"xdr_uint32_t", asCodec(xdr_uint32_t), 4}, {"xdr_enum", asCodec(xdr_enum), 4},
    {"xdr_short", asCodec(xdr_short), 4},       {"xdr_u_short", asCodec(xdr_u_short), 4},
    {"xdr_char", asCodec(xdr_char), 4},         {"xdr_u_char", asCodec(xdr_u_char), 4},
    {"xdr_bool", asCodec(xdr_bool), 4},         {"xdr_float", asCodec(xdr_float), 4},
    {"xdr_double", asCodec(xdr_double), 8},
};

}  // namespace

TEST_F(XdrPrimitives, ADecodeThatDoesNotFitLeavesTheValueAlone) {
    for (const NamedCodec& c : kValueCodecs) {
        SCOPED_TRACE(c.name);
        // One byte too few for each codec. A four-byte unit finds 3 bytes, fails at position 0 and
        // leaves remaining at -1.
        Decoder decoder(Bytes(c.wireSize - 1, 0x11));
        // All 8 bytes are compared even for narrow types, so a write past the end of a short or a
        // char would be noticed too.
        uint64_t value = 0xA5A5A5A5A5A5A5A5ull;
        EXPECT_EQ(call_indirect_xdr_func(c.codec, &decoder.stream, &value), 0);
        EXPECT_EQ(value, 0xA5A5A5A5A5A5A5A5ull);
        // A double is read as two units: of its 7 bytes the first unit takes 4, and the second
        // fails on the 3 that are left. The first word must not reach the caller's value in that
        // case, which the check above proves.
        EXPECT_EQ(decoder.position(), c.wireSize > 4 ? 4u : 0u);
        EXPECT_LT(decoder.stream.remaining, 0);
    }
}

TEST_F(XdrPrimitives, FreeTouchesNothingAndUnknownOperationsFail) {
    for (const NamedCodec& c : kValueCodecs) {
        SCOPED_TRACE(c.name);
        uint64_t value = 0x1122334455667788ull;
        xdr_stream released = freeStream();  // no buffer: touching it would fail or crash
        EXPECT_EQ(call_indirect_xdr_func(c.codec, &released, &value), 1);
        EXPECT_EQ(value, 0x1122334455667788ull);
        for (int32_t operation : std::initializer_list<int32_t>{3, -1, INT32_MAX}) {
            Encoder encoder;
            encoder.stream.operation = operation;
            EXPECT_EQ(call_indirect_xdr_func(c.codec, &encoder.stream, &value), 0);
            // 256 is the encoder's full size, so an unknown operation is refused before any space
            // is charged to the stream.
            EXPECT_EQ(encoder.stream.remaining, 256);
            EXPECT_EQ(value, 0x1122334455667788ull);
        }
    }
    // Unlike the value codecs, xdr_void succeeds for unknown operations as well, and even without
    // a stream.
    for (int32_t operation :
         std::initializer_list<int32_t>{XDR_ENCODE, XDR_DECODE, XDR_FREE, 3, -1}) {
        xdr_stream stream{};
        stream.operation = operation;
        EXPECT_EQ(xdr_void(&stream, nullptr), 1) << operation;
    }
    EXPECT_EQ(xdr_void(nullptr, nullptr), 1);
}
