// Our codecs against libtirpc's standard XDR codecs, over generated values including edge values:
// where both define the same wire form, each must produce the other's bytes and accept them. The
// forms that differ by design (xdr_u_char, xdr_double, xdr_array_same, and every unit before the
// byte-order switch) are stated as differences.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "support/fresh_process.h"
#include "xdr/tirpc_peer.h"
#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_test_util.h"

using namespace k2test;
using k2test::tirpc::UnionValue;

namespace {

// Neither limit is meant to bite. The longest generated byte string has 64 bytes and the longest
// list 40 elements, 164 bytes on the wire with its count, so a failed codec here is a disagreement
// and not lack of room.
constexpr uint32_t kBufferSize = 4096;
constexpr uint32_t kMaximum = 1000;

// Tests on this fixture start with libtirpc loaded and our units already big-endian, the only
// phase in which the two sides can agree. The switch is process-wide, so a test that needs the
// host's order must stay off this fixture.
class XdrPeer : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(tirpc::load(error)) << error;
        ZK_CORE::DTC::xdr_use_network_order();
    }
};

// Takes the value by copy because the codecs want a writable pointer even when they encode. The
// check is EXPECT and not ASSERT, since gtest's ASSERT macros can only be used in functions that
// return void.
template <typename T, typename Ours>
Bytes encodeOurs(Ours ours, T value) {
    Encoder encoder(kBufferSize);
    EXPECT_EQ(ours(&encoder.stream, value), 1);
    return encoder.bytes();
}

// The buffer is filled with 0xEE first, so a byte the peer counts but never writes, such as
// padding, shows up in the comparison. It is then cut to the stream's position, which keeps the
// unused tail out.
template <typename T, typename Peer>
Bytes encodePeer(Peer peer, T value) {
    Bytes buffer(kBufferSize, 0xEE);
    tirpc::Stream stream(buffer.data(), kBufferSize, true);
    EXPECT_TRUE(peer(stream, value));
    buffer.resize(stream.position());
    return buffer;
}

// Both encode `value` to the same bytes, and each decodes the other's bytes back to `value`.
template <typename T, typename Ours, typename Peer>
void expectSameWire(const std::vector<T>& values, Ours ours, Peer peer) {
    // Each value makes three checks: equal bytes, our codec reading the peer's bytes, and the peer
    // reading ours. The same two callables serve for encoding and decoding, so they must look at
    // the stream's direction themselves where it matters. An ASSERT failure ends this function
    // only, and the calling test goes on to its next type.
    for (const T& value : values) {
        Bytes mine = encodeOurs(ours, value);
        Bytes theirs = encodePeer(peer, value);
        ASSERT_EQ(hex(mine), hex(theirs));

        T ourRead{};
        Decoder decoder(theirs);
        ASSERT_EQ(ours(&decoder.stream, ourRead), 1) << hex(theirs);
        // A correct value is not enough: the position shows that the decoder also consumed the
        // padding and left nothing for a following field to trip over.
        EXPECT_EQ(decoder.position(), theirs.size());
        T peerRead{};
        tirpc::Stream stream(mine.data(), static_cast<uint32_t>(mine.size()), false);
        ASSERT_TRUE(peer(stream, peerRead)) << hex(mine);
        // Floats are compared by their bits, because == would reject a NaN that came back intact
        // and would accept 0.0 in place of -0.0.
        if constexpr (std::is_floating_point_v<T>) {
            EXPECT_EQ(std::memcmp(&ourRead, &value, sizeof(T)), 0);
            EXPECT_EQ(std::memcmp(&peerRead, &value, sizeof(T)), 0);
        } else {
            EXPECT_TRUE(ourRead == value) << hex(mine);
            EXPECT_TRUE(peerRead == value) << hex(mine);
        }
    }
}

std::mt19937& generator() {
    // A fixed seed repeats the same engine sequence in every run. The engine is shared by the
    // generators below, so adding or reordering draws in a test changes the values that come after
    // them.
    static std::mt19937 engine(20261222);
    return engine;
}

// Edge values of the type plus random ones.
template <typename T>
std::vector<T> integers() {
    // 0x7F and 0x80 sit on either side of a byte's sign bit, where a codec that narrows or extends
    // wrongly would change the value. For unsigned types -1 equals the maximum and 0 the minimum;
    // the duplicates do no harm.
    std::vector<T> values = {0,
                             1,
                             static_cast<T>(-1),
                             std::numeric_limits<T>::min(),
                             std::numeric_limits<T>::max(),
                             static_cast<T>(0x7F),
                             static_cast<T>(0x80)};
    // Drawing in int64_t lets one distribution hold the bounds of both int32_t and uint32_t, so
    // the cast back to T never loses anything.
    std::uniform_int_distribution<int64_t> any(std::numeric_limits<T>::min(),
                                               std::numeric_limits<T>::max());
    for (int i = 0; i < 200; ++i) values.push_back(static_cast<T>(any(generator())));
    return values;
}

// Pass false for values that go through a C string codec: such a text ends at its first zero byte,
// so "a\0b" would come back as "a" and fail the comparison for no fault of the codec.
std::vector<std::string> byteStrings(bool withZeros) {
    // Lengths 0 to 5 cover every padding to a multiple of four: "a" takes three zero bytes, "ab"
    // two, "abc" one, "abcd" none, and "abcde" three again.
    std::vector<std::string> values = {"", "a", "ab", "abc", "abcd", "abcde"};
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> byte(withZeros ? 0 : 1, 255);
    for (int i = 0; i < 100; ++i) {
        std::string value(length(generator()), '\0');
        for (char& c : value) c = static_cast<char>(byte(generator()));
        values.push_back(value);
    }
    return values;
}

std::vector<std::vector<int32_t>> intLists() {
    std::vector<std::vector<int32_t>> lists = {{}, {INT32_MIN}, {0, -1, INT32_MAX}};
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 50; ++i) {
        std::vector<int32_t> list(length(generator()));
        for (int32_t& value : list) value = any(generator());
        lists.push_back(list);
    }
    return lists;
}

// Our codec for a plain value type, used in both directions.
template <typename T, typename Codec>
auto ours(Codec codec) {
    // Adapts a codec that takes a pointer to the callable shape expectSameWire needs. It fits only
    // values that own no memory, since nothing is released after a decode.
    return [codec](xdr_stream* s, T& value) { return codec(s, &value); };
}

int32_t ourBytes(xdr_stream* s, std::string& value) {
    if (s->operation == XDR_ENCODE) {
        // Encoding points the codec at the string's own storage, so there is nothing to release on
        // this path.
        char* data = value.data();
        uint32_t length = static_cast<uint32_t>(value.size());
        return xdr_bytes(s, &data, &length, kMaximum);
    }
    // A null pointer makes the decoder allocate the buffer. The bytes are copied into the string
    // before the XDR_FREE pass gives that buffer back, and the pass runs after a failed decode
    // too.
    char* data = nullptr;
    uint32_t length = 0;
    int32_t ok = xdr_bytes(s, &data, &length, kMaximum);
    // A decoded length of 0 may leave the pointer null, so an empty literal stands in for it.
    if (ok) value.assign(data ? data : "", length);
    xdr_stream released = freeStream();
    xdr_bytes(&released, &data, &length, kMaximum);
    return ok;
}

int32_t ourString(xdr_stream* s, std::string& value) {
    // As in ourBytes, encoding borrows the string's storage and decoding starts from null so that
    // the codec allocates. No length is passed along: the codec finds the end of the text by its
    // terminating zero, and so does the assignment after the decode.
    char* text = s->operation == XDR_ENCODE ? value.data() : nullptr;
    int32_t ok = xdr_string(s, &text, kMaximum);
    if (s->operation == XDR_DECODE) {
        if (ok) value = text;
        xdr_stream released = freeStream();
        xdr_string(&released, &text, kMaximum);
    }
    return ok;
}

// The 4 is the size of one element in memory, which the codec uses to step through the array,
// while kMaximum limits the element count. A list of three makes 16 bytes on the wire: the count
// and three units.
int32_t ourIntArray(xdr_stream* s, std::vector<int32_t>& values) {
    void* array = s->operation == XDR_ENCODE ? values.data() : nullptr;
    uint32_t count = static_cast<uint32_t>(values.size());
    int32_t ok = xdr_array(s, &array, &count, kMaximum, 4, asCodec(xdr_int));
    if (s->operation == XDR_DECODE) {
        // Copy first, then release: the XDR_FREE pass needs the array pointer and count as the
        // decode left them. For an empty list the range is empty even if the pointer stayed null.
        if (ok) values.assign(static_cast<int32_t*>(array), static_cast<int32_t*>(array) + count);
        xdr_stream released = freeStream();
        xdr_array(&released, &array, &count, kMaximum, 4, asCodec(xdr_int));
    }
    return ok;
}

int32_t ourOptionalInt(xdr_stream* s, std::optional<int32_t>& value) {
    // The codec wants a pointer to an int, or null for an absent one, so the value is held in a
    // local that outlives the call. Absent encodes as the single unit 0, while a present 0 encodes
    // as the unit 1 followed by the unit 0.
    int32_t held = value.value_or(0);
    void* record = s->operation == XDR_ENCODE && value ? &held : nullptr;
    int32_t ok = xdr_pointer(s, &record, 4, asCodec(xdr_int));
    if (s->operation == XDR_DECODE && ok) {
        // Resetting first makes an absent record overwrite whatever the caller's optional held
        // before.
        value.reset();
        if (record) value = *static_cast<int32_t*>(record);
        xdr_stream released = freeStream();
        xdr_pointer(&released, &record, 4, asCodec(xdr_int));
    }
    return ok;
}

int32_t ourIntOrText(xdr_stream* s, UnionValue& value) {
    // The entry with a null codec ends the table, and the null last argument of xdr_union means
    // there is no default arm, so a discriminant other than 1 or 2 has no codec to run.
    const xdr_discriminant table[] = {
        {1, asCodec(xdr_int)}, {2, asCodec(xdr_wrapstring)}, {0, nullptr}};
    union {
        int32_t number;
        char* text;
    } body{};
    if (s->operation == XDR_ENCODE) {
        if (value.discriminant == 1) body.number = value.number;
        if (value.discriminant == 2) body.text = value.text.data();
    }
    // xdr_union handles the discriminant itself and passes the address of the body to the chosen
    // arm's codec. That is why the body is a real union, with both arms at the same address.
    int32_t ok = xdr_union(s, &value.discriminant, &body, table, nullptr);
    if (s->operation == XDR_DECODE && ok) {
        if (value.discriminant == 1) value.number = body.number;
        if (value.discriminant == 2) {
            value.text = body.text;
            // Only the text arm owns memory. The discriminant must still be 2 here, because the
            // release pass uses it to pick the arm to free.
            xdr_stream released = freeStream();
            xdr_union(&released, &value.discriminant, &body, table, nullptr);
        }
    }
    return ok;
}

}  // namespace

TEST_F(XdrPeer, IntegerUnits) {
    auto ints = integers<int32_t>();
    auto units = integers<uint32_t>();
    expectSameWire(ints, ours<int32_t>(xdr_int),
                   [](tirpc::Stream& p, int32_t& v) { return p.int32(v); });
    expectSameWire(units, ours<uint32_t>(xdr_u_int),
                   [](tirpc::Stream& p, uint32_t& v) { return p.uint32(v); });
    expectSameWire(ints, ours<int32_t>(xdr_long),
                   [](tirpc::Stream& p, int32_t& v) { return p.long32(v); });
    expectSameWire(units, ours<uint32_t>(xdr_u_long),
                   [](tirpc::Stream& p, uint32_t& v) { return p.ulong32(v); });
    expectSameWire(ints, ours<int32_t>(xdr_enum),
                   [](tirpc::Stream& p, int32_t& v) { return p.enumeration(v); });
    expectSameWire(integers<int16_t>(), ours<int16_t>(xdr_short),
                   [](tirpc::Stream& p, int16_t& v) { return p.int16(v); });
    expectSameWire(integers<uint16_t>(), ours<uint16_t>(xdr_u_short),
                   [](tirpc::Stream& p, uint16_t& v) { return p.uint16(v); });
    // Only 0 and 1 are compared, because our xdr_bool turns any other non-zero value into 1: a 7
    // would not come back as 7.
    expectSameWire(std::vector<int32_t>{0, 1}, ours<int32_t>(xdr_bool),
                   [](tirpc::Stream& p, int32_t& v) { return p.boolean(v); });
}

TEST_F(XdrPeer, Floats) {
    // Besides the signed zeros, infinities and a NaN, the list has the smallest denormal, 1e-45f,
    // and the largest finite float. The random values below are made from bit patterns, so they
    // reach exponents and NaN payloads that a draw over a numeric range would miss.
    std::vector<float> values = {0.0f,      -0.0f, 1.0f,   -1.5f,        INFINITY,
                                 -INFINITY, NAN,   1e-45f, 3.4028235e38f};
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200; ++i) {
        uint32_t pattern = bits(generator());
        float value;
        std::memcpy(&value, &pattern, 4);
        values.push_back(value);
    }
    expectSameWire(values, ours<float>(xdr_float),
                   [](tirpc::Stream& p, float& v) { return p.float32(v); });
}

TEST_F(XdrPeer, OpaqueBytesAndStrings) {
    // Opaque data carries no length on the wire, so the reader must know the size beforehand.
    // expectSameWire decodes into an empty value and can't be used; here the target string gets
    // its size before the decode.
    for (const std::string& value : byteStrings(true)) {
        std::string data = value;
        Bytes mine = encodeOurs(
            [&](xdr_stream* s, std::string& v) {
                return xdr_opaque(s, v.data(), static_cast<uint32_t>(v.size()));
            },
            data);
        Bytes theirs = encodePeer(
            [&](tirpc::Stream& p, std::string& v) {
                return p.opaque(reinterpret_cast<uint8_t*>(v.data()),
                                static_cast<uint32_t>(v.size()));
            },
            data);
        ASSERT_EQ(hex(mine), hex(theirs));
        std::string read(value.size(), '?');
        Decoder decoder(theirs);
        ASSERT_EQ(xdr_opaque(&decoder.stream, read.data(), static_cast<uint32_t>(read.size())), 1);
        EXPECT_EQ(read, value);
    }
    expectSameWire(byteStrings(true), ourBytes,
                   [](tirpc::Stream& p, std::string& v) { return p.bytes(v, kMaximum); });
    expectSameWire(byteStrings(false), ourString,
                   [](tirpc::Stream& p, std::string& v) { return p.string(v, kMaximum); });
}

TEST_F(XdrPeer, ArraysVectorsPointersAndUnions) {
    expectSameWire(intLists(), ourIntArray, [](tirpc::Stream& p, std::vector<int32_t>& v) {
        return p.intArray(v, kMaximum);
    });

    // A vector has no count on the wire either: {0, -1, INT32_MAX} takes 12 bytes here and 16 as
    // an array. Only the encoded bytes are compared.
    for (std::vector<int32_t> list : intLists()) {
        std::vector<int32_t> copy = list;
        Bytes mine = encodeOurs(
            [](xdr_stream* s, std::vector<int32_t>& v) {
                return xdr_vector(s, v.data(), static_cast<uint32_t>(v.size()), 4,
                                  asCodec(xdr_int));
            },
            list);
        Bytes theirs = encodePeer(
            [](tirpc::Stream& p, std::vector<int32_t>& v) {
                return p.intVector(v.data(), static_cast<uint32_t>(v.size()));
            },
            copy);
        ASSERT_EQ(hex(mine), hex(theirs));
    }

    // Absent and present-but-zero stand side by side, because a codec that mixed up the two would
    // still pass with the other values.
    std::vector<std::optional<int32_t>> optionals = {std::nullopt, 0, -1, INT32_MIN};
    expectSameWire(optionals, ourOptionalInt,
                   [](tirpc::Stream& p, std::optional<int32_t>& v) { return p.optionalInt(v); });

    std::vector<UnionValue> unions;
    // ourIntOrText fills only the arm that was chosen, so the other one is given 0 or an empty
    // text here; any other content would make the comparison after a decode fail.
    for (int32_t number : integers<int32_t>()) unions.push_back({1, number, ""});
    for (const std::string& text : byteStrings(false)) unions.push_back({2, 0, text});
    expectSameWire(unions, ourIntOrText,
                   [](tirpc::Stream& p, UnionValue& v) { return p.intOrText(v); });
}

TEST_F(XdrPeer, DifferencesByDesign) {
    // xdr_u_char sign-extends: bytes from 0x80 up differ; each side still decodes the other's.
    for (int byte = 0; byte < 256; ++byte) {
        unsigned char value = static_cast<unsigned char>(byte);
        uint8_t peerValue = value;
        Bytes mine =
            encodeOurs([](xdr_stream* s, unsigned char v) { return xdr_u_char(s, &v); }, value);
        Bytes theirs =
            encodePeer([](tirpc::Stream& p, uint8_t v) { return p.uchar(v); }, peerValue);
        if (byte < 0x80) {
            EXPECT_EQ(mine, theirs);
        } else {
            EXPECT_EQ(hex(mine), hex(Bytes{0xff, 0xff, 0xff, uint8_t(byte)}));
            EXPECT_EQ(hex(theirs), hex(Bytes{0, 0, 0, uint8_t(byte)}));
        }
        // Despite the different upper bytes both readers get the value, since each keeps only the
        // low byte: 200 arrives as ff ff ff c8 from us and 00 00 00 c8 from the peer, and is c8 to
        // both.
        unsigned char ourRead = 0;
        Decoder decoder(theirs);
        ASSERT_EQ(xdr_u_char(&decoder.stream, &ourRead), 1);
        EXPECT_EQ(ourRead, value);
        uint8_t peerRead = 0;
        tirpc::Stream stream(mine.data(), 4, false);
        ASSERT_TRUE(stream.uchar(peerRead));
        EXPECT_EQ(peerRead, value);
    }

    // xdr_double sends the lower-addressed (low-order) word first: the two halves swap.
    for (double value : {1.0, -2.5, 1e300, 5e-324}) {
        // For 1.0 the peer sends 3f f0 00 00 00 00 00 00 and our codec 00 00 00 00 3f f0 00 00.
        // Within each half the byte order is the same, so exchanging the halves is enough.
        Bytes mine = encodeOurs([](xdr_stream* s, double v) { return xdr_double(s, &v); }, value);
        Bytes theirs = encodePeer([](tirpc::Stream& p, double v) { return p.float64(v); }, value);
        Bytes swapped(theirs.begin() + 4, theirs.end());
        swapped.insert(swapped.end(), theirs.begin(), theirs.begin() + 4);
        EXPECT_EQ(hex(mine), hex(swapped));
    }

    // xdr_array_same moves the host's memory image; the standard array codes a unit each.
    int32_t values[] = {1, 0x01020304};
    void* array = values;
    uint32_t count = 2;
    Encoder encoder;
    // The count is still a big-endian unit, 00 00 00 02. Only the elements are copied as they lie
    // in memory, so 0x01020304 becomes 04 03 02 01 on a little-endian host, and no element codec
    // is needed.
    ASSERT_EQ(xdr_array_same(&encoder.stream, &array, &count, 2, 4, nullptr), 1);
    EXPECT_EQ(hex(encoder.bytes()), hex(Bytes{0, 0, 0, 2, 1, 0, 0, 0, 4, 3, 2, 1}));
    std::vector<int32_t> list(values, values + 2);
    EXPECT_EQ(hex(encodePeer(
                  [](tirpc::Stream& p, std::vector<int32_t> v) { return p.intArray(v, 2); }, list)),
              hex(Bytes{0, 0, 0, 2, 0, 0, 0, 1, 1, 2, 3, 4}));

    // A null text encodes as the empty string here; the standard codec refuses it.
    char* none = nullptr;
    Encoder empty;
    EXPECT_EQ(xdr_string(&empty.stream, &none, 10), 1);
    EXPECT_EQ(empty.bytes(), (Bytes{0, 0, 0, 0}));
}

// Needs the switch unmade, as a new process has it.
TEST(XdrPeerNativePhase, UnitsDifferUntilTheByteOrderSwitch) {
    if (k2test::ranInFreshProcess()) return;
    std::string error;
    ASSERT_TRUE(tirpc::load(error)) << error;
    auto ourInt = [](xdr_stream* s, int32_t v) { return xdr_int(s, &v); };
    auto peerInt = [](tirpc::Stream& p, int32_t v) { return p.int32(v); };
    EXPECT_EQ(hex(encodeOurs(ourInt, 0x01020304)), "04 03 02 01");
    EXPECT_EQ(hex(encodePeer(peerInt, 0x01020304)), "01 02 03 04");
    // Byte strings never depend on the switch; their length unit does.
    auto ourBytesOf = [](xdr_stream* s, std::string v) {
        return xdr_opaque(s, v.data(), static_cast<uint32_t>(v.size()));
    };
    EXPECT_EQ(hex(encodeOurs(ourBytesOf, std::string("abc"))), "61 62 63 00");

    ZK_CORE::DTC::xdr_use_network_order();
    EXPECT_EQ(encodeOurs(ourInt, 0x01020304), encodePeer(peerInt, 0x01020304));
}
