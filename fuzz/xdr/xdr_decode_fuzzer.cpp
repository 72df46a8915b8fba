// Decodes arbitrary bytes with every composite codec (and the value codecs, inside records),
// frees each result with XDR_FREE and checks that the pointers came back null. Where a decode
// succeeds, encoding the result again must fill exactly the bytes the decode consumed. The first
// input byte picks the maximum lengths; the rest is the stream, in a buffer of exactly its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_test_util.h"

using k2test::asCodec;

namespace {

// Exercises the XDR codecs under a fuzzer and traps as soon as one breaks a rule. The byte order
// is set once, then each input goes through the byte-string, array and record functions in turn.
// Every block in them builds its own Run, so its decode starts at the first stream byte and shares
// nothing with its neighbours. Where the decode may allocate, the same variables then go to the
// freeing stream, even after a failed decode, because a partial result can already own memory.
struct Values {
    int32_t i;
    uint32_t u;
    int16_t s;
    uint16_t us;
    char c;
    unsigned char uc;
    int32_t b;
    int32_t e;
    float f;
    double d;
};

// Takes 13 codecs and 14 units, 56 bytes, since the double fills two. The later codecs reuse i and
// u, so a decode keeps only the last unit read for each; encoding again therefore matches in size,
// not necessarily in content.
int32_t xdr_values(xdr_stream* x, Values* v) {
    return xdr_int(x, &v->i) && xdr_u_int(x, &v->u) && xdr_short(x, &v->s) &&
           xdr_u_short(x, &v->us) && xdr_char(x, &v->c) && xdr_u_char(x, &v->uc) &&
           xdr_bool(x, &v->b) && xdr_enum(x, &v->e) && xdr_float(x, &v->f) &&
           xdr_double(x, &v->d) && xdr_long(x, &v->i) && xdr_u_long(x, &v->u) &&
           xdr_uint32_t(x, &v->u);
}

// A list: each node optional behind the one before.
struct Node {
    int32_t value;
    char* name;
    xdr_counted_bytes blob;
    Node* next;
};

// Recurses once per list node. A node needs at least 16 bytes (value, two lengths, the boolean
// unit), so the input bounds the depth: 160 bytes hold at most ten whole nodes.
int32_t xdr_node(xdr_stream* x, Node* n) {
    return xdr_int(x, &n->value) && xdr_wrapstring(x, &n->name) && xdr_netobj(x, &n->blob) &&
           xdr_pointer(x, reinterpret_cast<void**>(&n->next), sizeof(Node), asCodec(xdr_node));
}

union Body {
    int32_t number;
    char* text;
    xdr_counted_bytes blob;
    Node node;
    Values values;
};

// Arm 3 cannot decode: called through a table, xdr_opaque gets the count 0xFFFFFFFF, which no
// stream holds. The null codec ends the table, so 0 is not an arm.
const xdr_discriminant kArms[] = {
    {1, asCodec(xdr_int)},    {2, asCodec(xdr_string)},
    {3, asCodec(xdr_opaque)}, {4, asCodec(xdr_node)},
    {5, asCodec(xdr_netobj)}, {6, asCodec(xdr_values)},
    {7, asCodec(xdr_void)},   {0, nullptr},
};

// Element counts stay bounded by the caller's maximum (an array's elements may take no bytes);
// byte strings are bounded by the stream itself.
const uint32_t kMaxima[] = {0, 1, 3, 16, 255, 1024, 4096, 0xFFFFFFFFu};

// Unlike assert, this still stops the process when NDEBUG is defined.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

// One decode stream over `input` and one XDR_FREE stream.
struct Run {
    // The decode stream points into this object's own copy of the input, so a Run must not be
    // copied or outlived by its stream. The freeing stream gets no buffer, as releasing reads no
    // input.
    explicit Run(const std::vector<uint8_t>& input) : bytes(input) {
        xdrmem_create(&in, bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_DECODE);
        released.operation = XDR_FREE;
    }
    // Encoding `encode` again fills exactly what the decode consumed.
    template <typename Encode>
    void reencode(Encode encode) {
        uint32_t consumed = xdrmem_getpos(&in);
        // The spare byte keeps the vector non-empty. The stream is told only the consumed size, so
        // an encoding that is too long fails, and one that is too short is caught by the position
        // check.
        std::vector<uint8_t> out(consumed + 1);
        xdr_stream o{};
        xdrmem_create(&o, out.data(), consumed, XDR_ENCODE);
        check(encode(&o) == 1);
        check(xdrmem_getpos(&o) == consumed);
    }
    std::vector<uint8_t> bytes;
    xdr_stream in{};
    xdr_stream released{};
};

void fuzzByteStrings(const std::vector<uint8_t>& input, uint32_t maximum) {
    {
        Run run(input);
        char* bytes = nullptr;
        uint32_t length = 0;
        if (xdr_bytes(&run.in, &bytes, &length, maximum)) {
            run.reencode([&](xdr_stream* o) { return xdr_bytes(o, &bytes, &length, maximum); });
        }
        check(xdr_bytes(&run.released, &bytes, &length, maximum) == 1 && !bytes);
    }
    {
        Run run(input);
        char* text = nullptr;
        // Re-encoding gives the same length only when the text holds no zero byte.
        if (xdr_string(&run.in, &text, maximum) && text &&
            4 + ((std::strlen(text) + 3) & ~std::size_t{3}) == xdrmem_getpos(&run.in)) {
            // The test above compares padded sizes: eight characters with a zero at index 3
            // consumed 12 bytes but would encode to 8, so they are skipped.
            run.reencode([&](xdr_stream* o) { return xdr_string(o, &text, maximum); });
        }
        xdr_string(&run.released, &text, 0xFFFFFFFFu);
        check(!text);
    }
    {
        // Into the caller's buffers, sized for the maximum.
        uint32_t room = maximum > 4096 ? 4096 : maximum;
        // One more byte for the terminator. Without the clamp, a maximum of 0xFFFFFFFF plus 1
        // would wrap to 0.
        std::vector<char> buffer(room + 1);
        Run run(input);
        // A non-null pointer makes the decoders store here instead of allocating. The three calls
        // continue along one stream and may fail; only the pointer must stay unchanged. Nothing is
        // released with XDR_FREE, because the vector owns the memory.
        char* into = buffer.data();
        xdr_string(&run.in, &into, room);
        uint32_t length = 0;
        xdr_bytes(&run.in, &into, &length, room);
        xdr_opaque(&run.in, buffer.data(), room);
        check(into == buffer.data());
    }
    {
        Run run(input);
        xdr_counted_bytes record{0, nullptr};
        xdr_netobj(&run.in, &record);
        check(xdr_netobj(&run.released, &record) == 1 && !record.bytes);
    }
}

void fuzzArrays(const std::vector<uint8_t>& input, uint32_t maximum) {
    // A count unit alone decides the allocation, so 4 input bytes could otherwise claim a huge
    // array; with the clamp, 4096 integers take 16384 bytes.
    uint32_t elements = maximum > 4096 ? 4096 : maximum;
    {
        Run run(input);
        void* array = nullptr;
        uint32_t count = 0;
        if (xdr_array(&run.in, &array, &count, elements, 4, asCodec(xdr_int))) {
            run.reencode([&](xdr_stream* o) {
                return xdr_array(o, &array, &count, elements, 4, asCodec(xdr_int));
            });
        }
        check(xdr_array(&run.released, &array, &count, elements, 4, asCodec(xdr_int)) == 1);
        check(!array);
    }
    for (xdr_codec text : {asCodec(xdr_wrapstring), asCodec(xdr_string)}) {
        Run run(input);
        void* array = nullptr;
        uint32_t count = 0;
        xdr_array(&run.in, &array, &count, elements, sizeof(char*), text);
        xdr_array(&run.released, &array, &count, elements, sizeof(char*), text);
        check(!array);
    }
    {
        Run run(input);
        void* array = nullptr;
        uint32_t count = 0;
        // Elements that a failed decode never reached are still zeroed, so their pointers are null
        // at release.
        xdr_array(&run.in, &array, &count, elements, sizeof(Node), asCodec(xdr_node));
        xdr_array(&run.released, &array, &count, elements, sizeof(Node), asCodec(xdr_node));
        check(!array);
    }
    // Sizes 1 to 3 reach the padding: three elements of 3 bytes travel as 4 + 12. With 0x10000, a
    // count of 0x10000 makes a product of 2^32, which wraps to 0 in 32 bits.
    for (uint32_t size : {1u, 2u, 3u, 8u, 0x10000u}) {
        Run run(input);
        void* array = nullptr;
        uint32_t count = 0;
        if (xdr_array_same(&run.in, &array, &count, maximum, size, nullptr)) {
            run.reencode([&](xdr_stream* o) {
                return xdr_array_same(o, &array, &count, maximum, size, nullptr);
            });
        }
        check(xdr_array_same(&run.released, &array, &count, maximum, size, nullptr) == 1);
        check(!array);
    }
    {
        Run run(input);
        // Three fixed elements need 168 bytes, and nothing is allocated, so there is no release.
        Values values[3] = {};
        if (xdr_vector(&run.in, values, 3, sizeof(Values), asCodec(xdr_values))) {
            run.reencode([&](xdr_stream* o) {
                return xdr_vector(o, values, 3, sizeof(Values), asCodec(xdr_values));
            });
        }
    }
}

void fuzzRecords(const std::vector<uint8_t>& input, uint32_t maximum) {
    {
        Run run(input);
        void* node = nullptr;
        xdr_reference(&run.in, &node, sizeof(Node), asCodec(xdr_node));
        check(xdr_reference(&run.released, &node, sizeof(Node), asCodec(xdr_node)) == 1);
        check(!node);
    }
    {
        Run run(input);
        void* list = nullptr;
        xdr_pointer(&run.in, &list, sizeof(Node), asCodec(xdr_node));
        check(xdr_pointer(&run.released, &list, sizeof(Node), asCodec(xdr_node)) == 1);
        check(!list);
    }
    {
        Run run(input);
        int32_t discriminant = 0;
        Body body;
        // Whichever arm is chosen must find null pointers, or it would decode through garbage.
        std::memset(&body, 0, sizeof body);
        // Odd maxima (1, 3, 255, 0xFFFFFFFF) supply a default codec; even ones leave unknown
        // discriminants without any.
        xdr_codec fallback = (maximum & 1) ? asCodec(xdr_values) : nullptr;
        xdr_union(&run.in, &discriminant, &body, kArms, fallback);
        // Release may fail only where no codec exists for the discriminant, or for the opaque arm.
        check(xdr_union(&run.released, &discriminant, &body, kArms, fallback) == 1 ||
              (fallback == nullptr && (discriminant < 1 || discriminant > 7)) || discriminant == 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Must precede the first decode, since the order holds for the whole process: 00 00 00 05 then
    // reads as 5 on any host.
    ZK_CORE::DTC::xdr_use_network_order();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // For example, 0x0D is 13, and 13 % 8 selects entry 5, a maximum of 1024.
    const uint32_t maximum = kMaxima[data[0] % (sizeof kMaxima / sizeof kMaxima[0])];
    const std::vector<uint8_t> input(data + 1, data + size);
    fuzzByteStrings(input, maximum);
    fuzzArrays(input, maximum);
    fuzzRecords(input, maximum);
    return 0;
}
