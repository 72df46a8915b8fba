// The composite codecs: wire bytes of each, decoding into null pointers (allocation) and into the
// caller's memory, maximum checks before allocation, XDR_FREE freeing and nulling, and the
// standard-error lines of allocation failures forced through the allocator seam.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/fresh_process.h"
#include "xdr/xdr_allocator.h"
#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_test_util.h"

using namespace k2test;

namespace {

// An allocator that counts its calls and refuses once `allowed` reaches 0 (negative: never).
int allowedAllocations = -1;
int allocationCalls = 0;
// The call is counted before it can be refused, so allocationCalls includes failed attempts.
// malloc does not clear the memory, so the zero-filled records that tests expect depend on the
// codecs clearing them.
void* limitedAllocate(std::size_t size) {
    ++allocationCalls;
    if (allowedAllocations == 0) return nullptr;
    if (allowedAllocations > 0) --allowedAllocations;
    return std::malloc(size);
}

class XdrComposites : public testing::Test {
  protected:
    void SetUp() override {
        ZK_CORE::DTC::xdr_use_network_order();
        allowedAllocations = -1;
        allocationCalls = 0;
        ZK_CORE::DTC::xdr_set_allocator(limitedAllocate);
    }
    void TearDown() override { ZK_CORE::DTC::xdr_set_allocator(nullptr); }
    static void refuseAllocationsAfter(int count) { allowedAllocations = count; }
};

// The four wire bytes of a value, high byte first: unit(5) is 00 00 00 05. Lengths, counts, flags
// and integers in the expected wires are built from it.
Bytes unit(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// The left side is taken by value and extended, so that an expected wire can be written as a chain
// of its parts.
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

Bytes text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

struct Pair {
    int32_t number;
    char* name;
};

// A record codec made of two others. It serves encoding, decoding and freeing alike, because the
// inner codecs look at the stream's operation themselves. The && stops at the first failure, so a
// number that does not fit leaves the name untouched.
int32_t xdr_pair(xdr_stream* stream, Pair* pair) {
    return xdr_int(stream, &pair->number) && xdr_wrapstring(stream, &pair->name);
}

}  // namespace

TEST_F(XdrComposites, OpaquePadsWithZerosAndSkipsThePadOnDecode) {
    struct Case {
        std::string data;
        Bytes wire;
    };
    // Data is filled up to a multiple of 4: five bytes get three zeros, seven get one, and four
    // get none.
    const Case cases[] = {
        {"abcde", {0x61, 0x62, 0x63, 0x64, 0x65, 0, 0, 0}},
        {"abcd", {0x61, 0x62, 0x63, 0x64}},
        {"a", {0x61, 0, 0, 0}},
        {"abcdefg", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0}},
    };
    for (const Case& c : cases) {
        Encoder encoder;
        std::string data = c.data;
        ASSERT_EQ(xdr_opaque(&encoder.stream, data.data(), data.size()), 1);
        EXPECT_EQ(hex(encoder.bytes()), hex(c.wire));

        Bytes wire = c.wire;
        wire.back() |= 0x5A;  // the pad is not looked at (the last byte is pad or data)
        // "abcd" has no pad, so the byte just changed is data, and the comparison with the
        // original text would fail if the change stayed.
        if (c.data.size() % 4 == 0) wire = c.wire;
        Decoder decoder(wire);
        std::string read(c.data.size(), '?');
        ASSERT_EQ(xdr_opaque(&decoder.stream, read.data(), read.size()), 1);
        EXPECT_EQ(read, c.data);
        EXPECT_EQ(decoder.position(), c.wire.size());
    }
    // The padding must fit as well.
    Decoder shortPad(Bytes{1, 2, 3, 4, 5, 0, 0});
    uint8_t five[5];
    // Seven bytes hold the five of data but only two of the three pad bytes.
    EXPECT_EQ(xdr_opaque(&shortPad.stream, five, 5), 0);
}

TEST_F(XdrComposites, OpaqueOfNothingSucceedsUnderAnyOperation) {
    for (int32_t operation : std::initializer_list<int32_t>{XDR_ENCODE, XDR_DECODE, XDR_FREE, 3}) {
        // The stream has no buffer at all, so success shows that a count of 0 touches neither the
        // stream nor the null data pointer. Operation 3 is none of the three named ones.
        xdr_stream stream{};
        stream.operation = operation;
        EXPECT_EQ(xdr_opaque(&stream, nullptr, 0), 1);
    }
    xdr_stream released = freeStream();
    uint8_t data[4];
    // Opaque data belongs to the caller, so freeing has nothing to do and succeeds.
    EXPECT_EQ(xdr_opaque(&released, data, 4), 1);
    Encoder encoder;
    encoder.stream.operation = 3;
    EXPECT_EQ(xdr_opaque(&encoder.stream, data, 4), 0);
}

TEST_F(XdrComposites, IndirectOpaqueFailsAndIndirectStringHasNoLimit) {
    uint8_t data[8] = {};
    Encoder encoder;
    // The indirect call passes only the stream and the object, with no byte count for xdr_opaque
    // to use. It fails for encoding and decoding, although the decoder below has 64 bytes to give;
    // only freeing, which needs no count, succeeds.
    EXPECT_EQ(call_indirect_xdr_func(asCodec(xdr_opaque), &encoder.stream, data), 0);
    Decoder decoder(Bytes(64, 0));
    EXPECT_EQ(call_indirect_xdr_func(asCodec(xdr_opaque), &decoder.stream, data), 0);
    xdr_stream released = freeStream();
    EXPECT_EQ(call_indirect_xdr_func(asCodec(xdr_opaque), &released, data), 1);

    std::string long_text(3000, 'x');
    char* textPointer = long_text.data();
    // The text takes 4 + 3000 bytes, without padding because 3000 is a multiple of 4. That is more
    // than the 256 bytes of a default Encoder.
    Encoder big(4096);
    ASSERT_EQ(call_indirect_xdr_func(asCodec(xdr_string), &big.stream, &textPointer), 1);
    EXPECT_EQ(big.bytes().size(), 4u + 3000);

    EXPECT_EQ(call_indirect_xdr_func(nullptr, &big.stream, &textPointer), 0);
}

TEST_F(XdrComposites, BytesCarryALengthAndAllocateOnDecode) {
    char data[] = "hello";
    char* bytes = data;
    uint32_t length = 5;
    Encoder encoder;
    // A length equal to the maximum is still accepted.
    ASSERT_EQ(xdr_bytes(&encoder.stream, &bytes, &length, 5), 1);
    const Bytes wire = unit(5) + text("hello") + Bytes{0, 0, 0};
    EXPECT_EQ(hex(encoder.bytes()), hex(wire));

    Decoder decoder(wire);
    // A null pointer asks the codec to allocate; a non-null one, as further down, is taken as the
    // caller's buffer.
    char* read = nullptr;
    uint32_t readLength = 0;
    ASSERT_EQ(xdr_bytes(&decoder.stream, &read, &readLength, 100), 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read, readLength), "hello");

    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_bytes(&released, &read, &readLength, 100), 1);
    EXPECT_EQ(read, nullptr);

    // Into the caller's buffer: nothing is allocated.
    Decoder again(wire);
    // Zeroed so that the five decoded bytes can be compared as a C string. The maximum of 8 passed
    // below equals the buffer's size, since the pointer alone says nothing about the room behind
    // it.
    char buffer[8] = {};
    char* into = buffer;
    ASSERT_EQ(xdr_bytes(&again.stream, &into, &readLength, 8), 1);
    EXPECT_EQ(into, buffer);
    EXPECT_STREQ(buffer, "hello");
    // The single allocation is that of the first decode.
    EXPECT_EQ(allocationCalls, 1);
}

TEST_F(XdrComposites, BytesChecksTheMaximumBeforeAllocating) {
    char* bytes = nullptr;
    uint32_t length = 0;
    Decoder tooLong(unit(6) + text("abcdef") + Bytes{0, 0});
    // All six bytes are present, so it is the maximum of 5 that refuses them.
    EXPECT_EQ(xdr_bytes(&tooLong.stream, &bytes, &length, 5), 0);
    EXPECT_EQ(bytes, nullptr);

    // A length that the stream cannot hold fails before memory is taken for it.
    Decoder hostile(unit(0x7FFFFFF0u) + Bytes(8, 0));
    // The maximum allows any length here, so the refusal has to come from comparing 0x7FFFFFF0
    // with the eight bytes left in the stream.
    EXPECT_EQ(xdr_bytes(&hostile.stream, &bytes, &length, 0xFFFFFFFFu), 0);
    EXPECT_EQ(bytes, nullptr);
    // A length that the stream refuses leaves the remaining count negative.
    EXPECT_LT(hostile.stream.remaining, 0);
    EXPECT_EQ(allocationCalls, 0);

    // A zero length touches no pointer.
    char keep[1];
    char* kept = keep;
    Decoder empty(unit(0));
    EXPECT_EQ(xdr_bytes(&empty.stream, &kept, &length, 5), 1);
    EXPECT_EQ(kept, keep);

    // Encoding more than the maximum fails too.
    char data[8] = {};
    char* source = data;
    length = 8;
    Encoder encoder;
    EXPECT_EQ(xdr_bytes(&encoder.stream, &source, &length, 7), 0);
}

TEST_F(XdrComposites, BytesFreeIgnoresTheMaximum) {
    // Ownership passes to the codec, which frees the block and nulls the pointer, so the test
    // itself never frees it.
    char* bytes = static_cast<char*>(std::malloc(2000));
    uint32_t length = 2000;
    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_bytes(&released, &bytes, &length, 10), 1);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(xdr_bytes(&released, &bytes, &length, 10), 1);  // already null
}

TEST_F(XdrComposites, NetobjAllowsAtMost1024Bytes) {
    Bytes wire = unit(1024) + Bytes(1024, 0x33);
    xdr_counted_bytes record{0, nullptr};
    Decoder fits(wire);
    ASSERT_EQ(xdr_netobj(&fits.stream, &record), 1);
    EXPECT_EQ(record.length, 1024u);
    EXPECT_EQ(record.bytes[1023], 0x33);
    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_netobj(&released, &record), 1);
    EXPECT_EQ(record.bytes, nullptr);

    // The 1025 bytes and their three pad bytes are all there, which leaves the limit of 1024 as
    // the reason for the failure.
    Decoder tooLong(unit(1025) + Bytes(1028, 0x33));
    EXPECT_EQ(xdr_netobj(&tooLong.stream, &record), 0);
    EXPECT_EQ(record.bytes, nullptr);
    EXPECT_EQ(allocationCalls, 1);
}

TEST_F(XdrComposites, StringWireForm) {
    struct Case {
        const char* text;
        Bytes wire;
    };
    // A null text is encoded like an empty one, as a length of 0. The difference is lost on the
    // wire: decoding gives an allocated empty text for both.
    const Case cases[] = {
        {nullptr, unit(0)},
        {"", unit(0)},
        {"abc", unit(3) + text("abc") + Bytes{0}},
        {"abcd", unit(4) + text("abcd")},
    };
    for (const Case& c : cases) {
        char* pointer = const_cast<char*>(c.text);
        Encoder encoder;
        ASSERT_EQ(xdr_string(&encoder.stream, &pointer, 10), 1);
        EXPECT_EQ(hex(encoder.bytes()), hex(c.wire));

        Decoder decoder(c.wire);
        char* read = nullptr;
        ASSERT_EQ(xdr_string(&decoder.stream, &read, 10), 1);
        ASSERT_NE(read, nullptr);  // even the empty text is allocated
        EXPECT_STREQ(read, c.text ? c.text : "");
        xdr_stream released = freeStream();
        EXPECT_EQ(xdr_string(&released, &read, 10), 1);
        EXPECT_EQ(read, nullptr);
    }
    // One allocation for each of the four decodes, the two empty texts included; encoding and
    // freeing take no memory.
    EXPECT_EQ(allocationCalls, 4);
}

TEST_F(XdrComposites, StringLimitsAndSpecialLengths) {
    char* read = nullptr;
    Decoder tooLong(unit(3) + text("abc") + Bytes{0});
    EXPECT_EQ(xdr_string(&tooLong.stream, &read, 2), 0);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(allocationCalls, 0);

    // Without a limit, the length 0xFFFFFFFF succeeds and reads nothing more.
    Decoder endless(unit(0xFFFFFFFFu) + unit(9));
    // In 32 bits this length plus one for a terminator is 0. The codec still answers success,
    // keeps the pointer null and consumes the length unit only, so unit(9) stays unread.
    EXPECT_EQ(xdr_wrapstring(&endless.stream, &read), 1);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(endless.position(), 4u);

    // A length beyond what the stream holds fails before allocating.
    Decoder hostile(unit(0x10000000u) + text("abcd"));
    EXPECT_EQ(xdr_wrapstring(&hostile.stream, &read), 0);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(allocationCalls, 0);

    // The caller's buffer gets the terminator at the decoded length.
    char buffer[8];
    // The filler makes untouched bytes visible: after "hi" and the terminator at index 2, index 3
    // must still be '#'.
    std::memset(buffer, '#', sizeof buffer);
    char* into = buffer;
    Decoder decoder(unit(2) + text("hi") + Bytes{0, 0});
    // The maximum is one less than the buffer, which leaves room for the terminator.
    ASSERT_EQ(xdr_string(&decoder.stream, &into, 7), 1);
    EXPECT_EQ(into, buffer);
    EXPECT_EQ(std::string(buffer, 4), std::string("hi\0#", 4));
}

TEST_F(XdrComposites, StringFreeMeasuresAndRespectsTheMaximum) {
    char* owned = strdup("longer than four");
    xdr_stream released = freeStream();
    // Unlike xdr_bytes and xdr_array, xdr_string applies its maximum when freeing too. The 16
    // characters exceed 4, so the call fails and the text stays with the caller, who has to free
    // it with a larger limit or with xdr_wrapstring.
    EXPECT_EQ(xdr_string(&released, &owned, 4), 0);  // not freed
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(xdr_wrapstring(&released, &owned), 1);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(xdr_wrapstring(&released, &owned), 1);

    Encoder encoder;
    char data[] = "abcdef";
    char* pointer = data;
    EXPECT_EQ(xdr_string(&encoder.stream, &pointer, 5), 0);
}

TEST_F(XdrComposites, ArrayCodesEachElementAndAllocatesZeroed) {
    int32_t values[] = {1, -2, 3};
    void* array = values;
    uint32_t count = 3;
    Encoder encoder;
    // The arguments after the count are the maximum, 3, and the size of one element in host
    // memory, 4. On the wire -2 becomes 0xFFFFFFFE.
    ASSERT_EQ(xdr_array(&encoder.stream, &array, &count, 3, 4, asCodec(xdr_int)), 1);
    const Bytes wire = unit(3) + unit(1) + unit(0xFFFFFFFEu) + unit(3);
    EXPECT_EQ(hex(encoder.bytes()), hex(wire));

    void* read = nullptr;
    uint32_t readCount = 0;
    Decoder decoder(wire);
    ASSERT_EQ(xdr_array(&decoder.stream, &read, &readCount, 10, 4, asCodec(xdr_int)), 1);
    ASSERT_EQ(readCount, 3u);
    EXPECT_EQ(std::memcmp(read, values, sizeof values), 0);

    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_array(&released, &read, &readCount, 10, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(read, nullptr);

    // A short stream stops at the first element that does not fit; what was allocated stays
    // with the caller, zero-filled past the elements read.
    Decoder truncated(unit(3) + unit(7) + Bytes{0, 0});
    // The first element is whole, but only two of the second's four bytes are there.
    EXPECT_EQ(xdr_array(&truncated.stream, &read, &readCount, 10, 4, asCodec(xdr_int)), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<int32_t*>(read)[0], 7);
    EXPECT_EQ(static_cast<int32_t*>(read)[1], 0);
    EXPECT_EQ(xdr_array(&released, &read, &readCount, 10, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(read, nullptr);
}

TEST_F(XdrComposites, ArrayLimitsAndEmptyArrays) {
    void* read = nullptr;
    uint32_t count = 0;
    Decoder tooMany(unit(4) + Bytes(16, 0));
    EXPECT_EQ(xdr_array(&tooMany.stream, &read, &count, 3, 4, asCodec(xdr_int)), 0);
    // A count whose byte size wraps 32 bits is refused rather than under-allocated.
    Decoder wraps(unit(0x40000001u) + Bytes(16, 0));
    // 0x40000001 elements of 4 bytes make 0x100000004, which is 4 when cut to 32 bits. Memory for
    // one element would then stand for more than a billion.
    EXPECT_EQ(xdr_array(&wraps.stream, &read, &count, 0xFFFFFFFFu, 4, asCodec(xdr_int)), 0);
    // Freeing after such a failure succeeds: nothing was allocated (found by the fuzzer).
    xdr_stream afterFailure = freeStream();
    EXPECT_EQ(xdr_array(&afterFailure, &read, &count, 3, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(xdr_array_same(&afterFailure, &read, &count, 3, 4, nullptr), 1);
    Decoder empty(unit(0));
    EXPECT_EQ(xdr_array(&empty.stream, &read, &count, 3, 4, asCodec(xdr_int)), 1);
    // An empty array leaves the pointer null, whereas xdr_string allocates even for an empty text.
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(allocationCalls, 0);

    // A null array encodes only as the empty array.
    Encoder encoder;
    count = 0;
    EXPECT_EQ(xdr_array(&encoder.stream, &read, &count, 3, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(encoder.bytes(), unit(0));
    count = 2;
    EXPECT_EQ(xdr_array(&encoder.stream, &read, &count, 3, 4, asCodec(xdr_int)), 0);

    // Under XDR_FREE the maximum is not checked: the stored array is freed.
    read = std::calloc(5, 4);
    count = 5;
    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_array(&released, &read, &count, 3, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(read, nullptr);
}

TEST_F(XdrComposites, ArrayOfRecordsFreesWhatItsElementsAllocated) {
    // Two records in a row: 10 with "one" and its pad byte, then 20 with an empty text, which is
    // its length unit alone.
    const Bytes wire = unit(2) + unit(10) + unit(3) + text("one") + Bytes{0} + unit(20) + unit(0);
    void* read = nullptr;
    uint32_t count = 0;
    Decoder decoder(wire);
    // sizeof(Pair) is the step between records in host memory, including any alignment gap. It has
    // no bearing on the wire, whose records differ in length.
    ASSERT_EQ(xdr_array(&decoder.stream, &read, &count, 2, sizeof(Pair), asCodec(xdr_pair)), 1);
    Pair* pairs = static_cast<Pair*>(read);
    EXPECT_EQ(pairs[0].number, 10);
    EXPECT_STREQ(pairs[0].name, "one");
    EXPECT_EQ(pairs[1].number, 20);
    EXPECT_STREQ(pairs[1].name, "");

    Encoder encoder;
    ASSERT_EQ(xdr_array(&encoder.stream, &read, &count, 2, sizeof(Pair), asCodec(xdr_pair)), 1);
    EXPECT_EQ(hex(encoder.bytes()), hex(wire));

    // The leak checker of the sanitizer build sees the texts if they are not freed.
    xdr_stream released = freeStream();
    // Each element's codec must run under XDR_FREE before the array itself goes, because the names
    // can be reached only through the records.
    EXPECT_EQ(xdr_array(&released, &read, &count, 2, sizeof(Pair), asCodec(xdr_pair)), 1);
    EXPECT_EQ(read, nullptr);
}

TEST_F(XdrComposites, ArraySameMovesTheHostImageAndLeavesThePadUnwritten) {
    int16_t values[] = {1, 2, 3};
    void* array = values;
    uint32_t count = 3;
    Encoder encoder;
    // The values are moved as one block of 2-byte elements, so a null element codec is accepted.
    ASSERT_EQ(xdr_array_same(&encoder.stream, &array, &count, 3, 2, nullptr), 1);
    // The count is a unit; the values keep the host's order; the two pad bytes keep whatever
    // the buffer held (0xEE here).
    EXPECT_EQ(hex(encoder.bytes()), hex(unit(3) + Bytes{1, 0, 2, 0, 3, 0, 0xEE, 0xEE}));

    void* read = nullptr;
    uint32_t readCount = 0;
    Decoder decoder(encoder.bytes());
    ASSERT_EQ(xdr_array_same(&decoder.stream, &read, &readCount, 3, 2, nullptr), 1);
    EXPECT_EQ(readCount, 3u);
    EXPECT_EQ(std::memcmp(read, values, sizeof values), 0);
    // Decoding still steps over the pad: 4 bytes of count, 6 of values and 2 of pad.
    EXPECT_EQ(decoder.position(), 12u);
    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_array_same(&released, &read, &readCount, 3, 2, nullptr), 1);
    EXPECT_EQ(read, nullptr);
}

TEST_F(XdrComposites, ArraySameRefusals) {
    void* none = nullptr;
    uint32_t count = 2;
    Encoder encoder;
    EXPECT_EQ(xdr_array_same(&encoder.stream, &none, &count, 3, 4, nullptr), 0);
    count = 0;
    EXPECT_EQ(xdr_array_same(&encoder.stream, &none, &count, 3, 4, nullptr), 1);

    Decoder tooMany(unit(4) + Bytes(16, 0));
    EXPECT_EQ(xdr_array_same(&tooMany.stream, &none, &count, 3, 4, nullptr), 0);
    Decoder shortBlock(unit(3) + Bytes(11, 0));
    // Three elements of 4 bytes need 12 and only 11 are left. The size is checked before memory is
    // taken, so the pointer stays null and nothing is counted as allocated.
    EXPECT_EQ(xdr_array_same(&shortBlock.stream, &none, &count, 3, 4, nullptr), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(allocationCalls, 0);

    // Into the caller's array: a short block fails and leaves the stream failed.
    uint8_t block[8] = {};
    void* into = block;
    Decoder shortPad(unit(5) + Bytes{1, 2, 3, 4, 5, 0, 0});
    // The five elements are there, but only two of their three pad bytes.
    EXPECT_EQ(xdr_array_same(&shortPad.stream, &into, &count, 8, 1, nullptr), 0);
    EXPECT_LT(shortPad.stream.remaining, 0);
}

TEST_F(XdrComposites, VectorHasNoCountOnTheWire) {
    uint16_t values[] = {0xffff, 1};
    Encoder encoder;
    ASSERT_EQ(xdr_vector(&encoder.stream, values, 2, 2, asCodec(xdr_u_short)), 1);
    // Each 16-bit value takes a whole 4-byte unit, and no count precedes them, so the reader has
    // to know that there are two.
    EXPECT_EQ(hex(encoder.bytes()), hex(unit(0xffff) + unit(1)));
    uint16_t read[2] = {};
    Decoder decoder(encoder.bytes());
    ASSERT_EQ(xdr_vector(&decoder.stream, read, 2, 2, asCodec(xdr_u_short)), 1);
    EXPECT_EQ(read[0], 0xffff);
    EXPECT_EQ(read[1], 1);
    // Both units have been read by now. A vector of no elements succeeds even with a null pointer
    // and a null codec, while one more element fails at the end of the stream.
    EXPECT_EQ(xdr_vector(&decoder.stream, nullptr, 0, 2, nullptr), 1);
    EXPECT_EQ(xdr_vector(&decoder.stream, read, 1, 2, asCodec(xdr_u_short)), 0);
}

TEST_F(XdrComposites, ReferenceAllocatesAZeroedRecordAndFreesIt) {
    const Bytes wire = unit(42) + unit(2) + text("ab") + Bytes{0, 0};
    void* record = nullptr;
    Decoder decoder(wire);
    // A null pointer makes the codec allocate one record of the given size, which the record's own
    // codec then fills. The wire holds the record alone, without a flag saying whether it is
    // present.
    ASSERT_EQ(xdr_reference(&decoder.stream, &record, sizeof(Pair), asCodec(xdr_pair)), 1);
    Pair* pair = static_cast<Pair*>(record);
    EXPECT_EQ(pair->number, 42);
    EXPECT_STREQ(pair->name, "ab");

    Encoder encoder;
    ASSERT_EQ(xdr_reference(&encoder.stream, &record, sizeof(Pair), asCodec(xdr_pair)), 1);
    EXPECT_EQ(hex(encoder.bytes()), hex(wire));

    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_reference(&released, &record, sizeof(Pair), asCodec(xdr_pair)), 1);
    EXPECT_EQ(record, nullptr);
    // Freeing what is already null succeeds, so a repeated release does no harm.
    EXPECT_EQ(xdr_reference(&released, &record, sizeof(Pair), asCodec(xdr_pair)), 1);

    // A null reference cannot be encoded by a value codec.
    EXPECT_EQ(xdr_reference(&encoder.stream, &record, 4, asCodec(xdr_int)), 0);
}

TEST_F(XdrComposites, PointerFlagsWhetherARecordFollows) {
    void* record = nullptr;
    Encoder encoder;
    ASSERT_EQ(xdr_pointer(&encoder.stream, &record, 4, asCodec(xdr_int)), 1);
    int32_t value = 9;
    void* present = &value;
    ASSERT_EQ(xdr_pointer(&encoder.stream, &present, 4, asCodec(xdr_int)), 1);
    // The null pointer is the single unit 0; the present one is a flag of 1 followed by its value.
    // This flag is what xdr_pointer adds to xdr_reference.
    EXPECT_EQ(hex(encoder.bytes()), hex(unit(0) + unit(1) + unit(9)));

    // The flag 0 leaves the pointer null, also over a record the caller had (not freed).
    int32_t mine = 5;
    // A local variable on purpose: the codec replaces the pointer without freeing what it led to,
    // and freeing this one would be an error.
    void* read = &mine;
    Decoder decoder(encoder.bytes());
    ASSERT_EQ(xdr_pointer(&decoder.stream, &read, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(read, nullptr);
    // The pointer is null after the first decode, so this one allocates its record.
    ASSERT_EQ(xdr_pointer(&decoder.stream, &read, 4, asCodec(xdr_int)), 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(read), 9);
    xdr_stream released = freeStream();
    EXPECT_EQ(xdr_pointer(&released, &read, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(read, nullptr);

    // Any non-zero flag means a record follows.
    Decoder flagged(unit(3) + unit(4));
    ASSERT_EQ(xdr_pointer(&flagged.stream, &read, 4, asCodec(xdr_int)), 1);
    EXPECT_EQ(*static_cast<int32_t*>(read), 4);
    EXPECT_EQ(xdr_pointer(&released, &read, 4, asCodec(xdr_int)), 1);
}

TEST_F(XdrComposites, UnionPicksTheArmByDiscriminant) {
    // Entries are tried in order, so the second one for 1 is never reached. The null codec ends
    // the table.
    const xdr_discriminant table[] = {
        {1, asCodec(xdr_int)}, {2, asCodec(xdr_string)}, {1, asCodec(xdr_void)}, {0, nullptr}};
    char* name = nullptr;
    int32_t discriminant = 0;

    Decoder second(unit(2) + unit(5) + text("hello") + Bytes{0, 0, 0});
    ASSERT_EQ(xdr_union(&second.stream, &discriminant, &name, table, nullptr), 1);
    EXPECT_EQ(discriminant, 2);
    EXPECT_STREQ(name, "hello");  // xdr_string as an arm has no limit
    xdr_stream released = freeStream();
    // Freeing chooses the arm by the discriminant, which must still be the 2 that was decoded, or
    // the text would be handed to the wrong codec.
    EXPECT_EQ(xdr_union(&released, &discriminant, &name, table, nullptr), 1);
    EXPECT_EQ(name, nullptr);

    int32_t number = 0;
    Decoder first(unit(1) + unit(77));
    ASSERT_EQ(xdr_union(&first.stream, &discriminant, &number, table, nullptr), 1);
    EXPECT_EQ(number, 77);  // the first matching entry wins

    Decoder unknown(unit(7) + unit(1));
    // With no matching entry and no default the union fails, but its discriminant has already been
    // read and stored: it is 7 and the stream stands at 4.
    EXPECT_EQ(xdr_union(&unknown.stream, &discriminant, &number, table, nullptr), 0);
    EXPECT_EQ(discriminant, 7);
    EXPECT_EQ(unknown.position(), 4u);
    Decoder fallback(unit(7) + unit(1));
    EXPECT_EQ(xdr_union(&fallback.stream, &discriminant, &number, table, asCodec(xdr_int)), 1);
    EXPECT_EQ(number, 1);

    Encoder encoder;
    discriminant = 1;
    number = -1;
    ASSERT_EQ(xdr_union(&encoder.stream, &discriminant, &number, table, nullptr), 1);
    EXPECT_EQ(hex(encoder.bytes()), hex(unit(1) + unit(0xFFFFFFFFu)));
    // A null table with a null default has no arm to offer and fails like an unknown discriminant.
    EXPECT_EQ(xdr_union(&encoder.stream, &discriminant, &number, nullptr, nullptr), 0);
}

TEST_F(XdrComposites, AllocationFailuresPrintOneLineAndFail) {
    struct Case {
        const char* expected;
        Bytes wire;
        // The lambdas below capture nothing, so they convert to this plain function pointer. Each
        // starts from null pointers to make its codec allocate.
        int32_t (*decode)(xdr_stream*);
    };
    const Case cases[] = {
        {"xdr_bytes: out of memory\n", unit(2) + Bytes{1, 2, 0, 0},
         [](xdr_stream* s) {
             char* bytes = nullptr;
             uint32_t length = 0;
             return xdr_bytes(s, &bytes, &length, 10);
         }},
        {"xdr_string: out of memory\n", unit(2) + Bytes{'a', 'b', 0, 0},
         [](xdr_stream* s) {
             char* text = nullptr;
             return xdr_string(s, &text, 10);
         }},
        {"xdr_array: out of memory\n", unit(1) + unit(5),
         [](xdr_stream* s) {
             void* array = nullptr;
             uint32_t count = 0;
             return xdr_array(s, &array, &count, 10, 4, asCodec(xdr_int));
         }},
        {"xdr_reference: out of memory\n", unit(5),
         [](xdr_stream* s) {
             void* record = nullptr;
             return xdr_reference(s, &record, 4, asCodec(xdr_int));
         }},
        {"", unit(1) + unit(5),
         [](xdr_stream* s) {
             void* array = nullptr;
             uint32_t count = 0;
             return xdr_array_same(s, &array, &count, 10, 4, nullptr);
         }},
    };
    // From here on the very first request of each case is refused. The wires are complete, so the
    // failures come from the allocator and not from the stream.
    refuseAllocationsAfter(0);
    for (const Case& c : cases) {
        Decoder decoder(c.wire);
        // Captured case by case, so that one codec's line cannot be taken for another's.
        // xdr_array_same is expected to fail without printing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.decode(&decoder.stream), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
    // One refused attempt per case: no codec asks again after a refusal.
    EXPECT_EQ(allocationCalls, 5);
}

TEST_F(XdrComposites, WhatWasAllocatedBeforeAFailureStaysWithTheCaller) {
    // Two records; the second record's text cannot be allocated.
    const Bytes wire =
        unit(2) + unit(1) + unit(1) + Bytes{'a', 0, 0, 0} + unit(2) + unit(1) + Bytes{'b', 0, 0, 0};
    // The third request, for the text "b", is the one refused.
    refuseAllocationsAfter(2);  // the array and the first text
    void* read = nullptr;
    uint32_t count = 0;
    Decoder decoder(wire);
    testing::internal::CaptureStderr();
    EXPECT_EQ(xdr_array(&decoder.stream, &read, &count, 2, sizeof(Pair), asCodec(xdr_pair)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "xdr_string: out of memory\n");
    ASSERT_NE(read, nullptr);
    Pair* pairs = static_cast<Pair*>(read);
    EXPECT_STREQ(pairs[0].name, "a");
    // The second number was read before its name failed. The name itself is null only because the
    // array was cleared when it was allocated.
    EXPECT_EQ(pairs[1].number, 2);
    EXPECT_EQ(pairs[1].name, nullptr);

    xdr_stream released = freeStream();
    // Freeing walks both records although the second is incomplete. This works because its name is
    // null; leftover memory contents there would be freed as if they were a text.
    EXPECT_EQ(xdr_array(&released, &read, &count, 2, sizeof(Pair), asCodec(xdr_pair)), 1);
    EXPECT_EQ(read, nullptr);
}

TEST_F(XdrComposites, UnknownOperationsFailEveryComposite) {
    uint8_t data[8] = {};
    char* bytes = nullptr;
    void* array = nullptr;
    uint32_t count = 0;
    int32_t discriminant = 0;
    xdr_counted_bytes record{0, nullptr};
    // The entry for 0 matches the discriminant, so the union's failure is due to the operation and
    // not to a missing arm.
    const xdr_discriminant table[] = {{0, asCodec(xdr_void)}, {0, nullptr}};
    Encoder encoder;
    encoder.stream.operation = 3;
    xdr_stream* s = &encoder.stream;
    EXPECT_EQ(xdr_opaque(s, data, 4), 0);
    EXPECT_EQ(xdr_bytes(s, &bytes, &count, 10), 0);
    EXPECT_EQ(xdr_netobj(s, &record), 0);
    EXPECT_EQ(xdr_string(s, &bytes, 10), 0);
    EXPECT_EQ(xdr_wrapstring(s, &bytes), 0);
    EXPECT_EQ(xdr_array(s, &array, &count, 10, 4, asCodec(xdr_int)), 0);
    EXPECT_EQ(xdr_array_same(s, &array, &count, 10, 4, nullptr), 0);
    EXPECT_EQ(xdr_vector(s, data, 2, 4, asCodec(xdr_int)), 0);
    EXPECT_EQ(xdr_pointer(s, &array, 4, asCodec(xdr_int)), 0);
    EXPECT_EQ(xdr_union(s, &discriminant, data, table, nullptr), 0);
    // Nothing of the 256 bytes was used up: the operation is refused before the stream is touched.
    EXPECT_EQ(encoder.stream.remaining, 256);
    EXPECT_EQ(allocationCalls, 0);
}

namespace {

// xdr_int by hand: the same unit, but not one of the codecs that arrays move in one pass.
int32_t intByHand(xdr_stream* stream, int32_t* value) { return xdr_int(stream, value); }

// Codes `count` ints with `element` through xdr_vector over a stream of `size` bytes and
// answers the result, the stream's state and the bytes on both sides.
struct VectorRun {
    int32_t result;
    uint32_t position;
    int32_t remaining;
    Bytes wire;
    std::vector<int32_t> values;
};

// Performs one vector call on fresh data and returns everything it can have changed. The same
// arguments give the same starting bytes and values, so two runs that differ only in the element
// codec can be compared directly.
VectorRun runVector(int32_t operation, uint32_t size, uint32_t count, xdr_codec element) {
    VectorRun run{};
    run.wire.assign(size, 0xEE);
    // Neighbouring bytes differ (1, 38, 75, and so on), so a value read from the wrong place or in
    // the wrong byte order shows.
    for (uint32_t i = 0; i < size; ++i) run.wire[i] = static_cast<uint8_t>(i * 37 + 1);
    run.values.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        run.values[i] = static_cast<int32_t>(0x01020304u * (i + 1));
    xdr_stream stream{};
    xdrmem_create(&stream, run.wire.data(), size, operation);
    run.result = xdr_vector(&stream, run.values.data(), count, 4, element);
    run.position = xdrmem_getpos(&stream);
    run.remaining = stream.remaining;
    return run;
}

// Compares xdr_vector with a codec it does not recognise, which is called for each element, and
// with three 4-byte codecs that may be moved in one pass. The faster way must leave the same
// result, stream state, wire and values, also when it fails.
void expectOnePassLikeTheLoop() {
    for (int32_t operation : std::initializer_list<int32_t>{XDR_ENCODE, XDR_DECODE, XDR_FREE, 3}) {
        // Up to 14 bytes against up to 16 needed covers the empty stream, an exact fit and a cut
        // inside an element: with size 14 and count 4, three elements fit and two bytes remain.
        for (uint32_t size = 0; size <= 14; ++size) {
            for (uint32_t count = 0; count <= 4; ++count) {
                SCOPED_TRACE(testing::Message()
                             << "op " << operation << " size " << size << " count " << count);
                VectorRun loop = runVector(operation, size, count, asCodec(intByHand));
                for (xdr_codec unit : {asCodec(xdr_int), asCodec(xdr_u_long), asCodec(xdr_float)}) {
                    VectorRun pass = runVector(operation, size, count, unit);
                    EXPECT_EQ(pass.result, loop.result);
                    EXPECT_EQ(pass.position, loop.position);
                    EXPECT_EQ(pass.remaining, loop.remaining);
                    EXPECT_EQ(pass.wire, loop.wire);
                    EXPECT_EQ(pass.values, loop.values);
                }
            }
        }
    }
}

}  // namespace

TEST_F(XdrComposites, UnitArraysInOnePassMatchTheElementLoop) { expectOnePassLikeTheLoop(); }

// Needs the switch unmade, as a new process has it.
TEST(XdrCompositesNative, UnitArraysInOnePassMatchTheElementLoop) {
    if (k2test::ranInFreshProcess()) return;
    expectOnePassLikeTheLoop();
}

namespace {

// The stream and buffer after coding, to compare the codecs with the step-by-step reference.
struct Outcome {
    int32_t result;
    uint32_t position;
    int32_t remaining;
    Bytes buffer;
    // The decoded text; left empty when encoding or after a failure, so that half-read contents do
    // not take part in the comparison.
    std::string read;
    bool operator==(const Outcome& o) const {
        return result == o.result && position == o.position && remaining == o.remaining &&
               buffer == o.buffer && read == o.read;
    }
};

// Runs `code` on a stream of `size` bytes over a patterned buffer.
template <typename Code>
Outcome outcomeOf(int32_t operation, uint32_t size, Code code) {
    Outcome outcome{};
    outcome.buffer.resize(size);
    // After the four bytes of the length unit the letters go on by position, so index 4 holds 'e'
    // and a decode of five bytes yields "efghi".
    for (uint32_t i = 0; i < size; ++i)
        outcome.buffer[i] = static_cast<uint8_t>(i < 4 ? 0 : 'a' + i);
    // A stream shorter than 4 bytes cannot hold the length unit and keeps its zeros.
    if (size >= 4) outcome.buffer[3] = 5;  // a length unit of 5 in front
    xdr_stream stream{};
    xdrmem_create(&stream, outcome.buffer.data(), size, operation);
    outcome.result = code(&stream, outcome.read);
    outcome.position = xdrmem_getpos(&stream);
    outcome.remaining = stream.remaining;
    return outcome;
}

// The wire form of a counted text, written and read one step at a time with the stream functions.
int32_t countedByHand(xdr_stream* s, std::string& text, bool withLength) {
    static const uint8_t zeros[4] = {};
    uint8_t pad[4];
    // When decoding with a length, this start value is replaced by the one read. Without a length
    // it stays, so the caller must pass a text of the expected size.
    uint32_t length = static_cast<uint32_t>(text.size());
    if (withLength && !xdr_u_int(s, &length)) return 0;
    // Length 5 gives (4 - 1) % 4 = 3 pad bytes. The outer % 4 turns the 4 that a length of 4 would
    // give into 0.
    uint32_t padding = (4 - length % 4) % 4;
    if (s->operation == XDR_ENCODE) {
        // Data and pad are separate steps: when the data fits and the pad does not, the data has
        // already been written, and the codecs must leave the buffer in that same state.
        return xdrmem_putbytes(s, text.data(), length) && xdrmem_putbytes(s, zeros, padding);
    }
    std::string read(length, '?');
    int32_t ok = xdrmem_getbytes(s, read.data(), length) && xdrmem_getbytes(s, pad, padding);
    text = read.substr(0, ok ? length : 0);
    return ok;
}

}  // namespace

TEST_F(XdrComposites, ByteStringsCodeLikeTheStepByStepForm) {
    for (int32_t operation : std::initializer_list<int32_t>{XDR_ENCODE, XDR_DECODE}) {
        // "hello" takes 4 + 5 + 3 = 12 bytes, so the sizes cut the length unit (0 to 3), the data
        // (4 to 8) and the pad (9 to 11), and from 12 on everything fits.
        for (uint32_t size = 0; size <= 14; ++size) {
            SCOPED_TRACE(testing::Message() << "op " << operation << " size " << size);
            const bool encode = operation == XDR_ENCODE;
            Outcome reference = outcomeOf(operation, size, [&](xdr_stream* s, std::string& read) {
                std::string text = encode ? "hello" : std::string(5, '?');
                int32_t ok = countedByHand(s, text, true);
                read = encode || !ok ? "" : text;
                return ok;
            });
            Outcome viaString = outcomeOf(operation, size, [&](xdr_stream* s, std::string& read) {
                // Source when encoding and target when decoding. The decoded text is "efghi", so a
                // "hello" left in place would show as a difference.
                char buffer[8] = "hello";
                char* text = buffer;
                int32_t ok = xdr_string(s, &text, 7);
                read = encode || !ok ? "" : text;
                return ok;
            });
            Outcome viaBytes = outcomeOf(operation, size, [&](xdr_stream* s, std::string& read) {
                char buffer[8] = "hello";
                char* bytes = buffer;
                uint32_t length = 5;
                int32_t ok = xdr_bytes(s, &bytes, &length, 7);
                read = encode || !ok ? "" : std::string(buffer, length);
                return ok;
            });
            EXPECT_TRUE(viaString == reference);
            EXPECT_TRUE(viaBytes == reference);

            Outcome opaqueReference =
                outcomeOf(operation, size, [&](xdr_stream* s, std::string& read) {
                    std::string text = encode ? "hello" : std::string(5, '?');
                    // Without a length unit the data starts at the front of the buffer, and five
                    // bytes with their pad need only 8.
                    int32_t ok = countedByHand(s, text, false);
                    read = encode || !ok ? "" : text;
                    return ok;
                });
            Outcome viaOpaque = outcomeOf(operation, size, [&](xdr_stream* s, std::string& read) {
                char buffer[8] = "hello";
                int32_t ok = xdr_opaque(s, buffer, 5);
                // Built with an explicit size, because the five bytes decoded here begin with
                // zeros and would end a C string at once.
                read = encode || !ok ? "" : std::string(buffer, 5);
                return ok;
            });
            EXPECT_TRUE(viaOpaque == opaqueReference);

            Outcome doubleReference = outcomeOf(operation, size, [&](xdr_stream* s, std::string&) {
                // The two halves of the double 1.0, the high one first: 0x3FF00000 and 0. Coding
                // them as two units gives the state that xdr_double must match, also where only
                // the first half fits.
                uint32_t words[2] = {0x3FF00000u, 0};
                return xdr_u_int(s, &words[0]) && xdr_u_int(s, &words[1]);
            });
            Outcome viaDouble = outcomeOf(operation, size, [&](xdr_stream* s, std::string&) {
                double value = 1.0;
                return xdr_double(s, &value);
            });
            EXPECT_EQ(viaDouble.result, doubleReference.result);
            EXPECT_EQ(viaDouble.position, doubleReference.position);
            EXPECT_EQ(viaDouble.remaining, doubleReference.remaining);
        }
    }
}
