// The benchmark rows against libtirpc's xdrmem stream and codecs, looked up in the library
// loaded with local binding and called through pointers typed from its own header, as a caller
// linked against it would call them.
#include <string>

#include <rpc/xdr.h>

#include "xdr/tirpc_peer.h"
#include "xdr_rows.h"

namespace xdrbench {

namespace {

// Being static, the table holds null pointers until tirpcLoad fills it, and the rows below call
// through it without a check. The decltype operands are not evaluated, so the header supplies the
// exact signatures without the program having to link against the library.
struct {
    decltype(&::xdrmem_create) create;
    decltype(&::xdr_int) int32;
    decltype(&::xdr_short) int16;
    decltype(&::xdr_bool) boolean;
    decltype(&::xdr_double) float64;
    decltype(&::xdr_string) string;
    decltype(&::xdr_opaque) opaque;
    decltype(&::xdr_bytes) bytes;
    decltype(&::xdr_vector) vector;
} tirpc;

// The pointer type is deduced from the table field, so the cast cannot drift from the signature
// the field was declared with. A name that is not found leaves null in the field.
template <typename Pointer>
bool find(const char* name, Pointer& pointer) {
    pointer = reinterpret_cast<Pointer>(k2test::tirpc::symbol(name));
    return pointer != nullptr;
}

// A non-null text pointer makes libtirpc decode the string in place; given null it would allocate
// one that nobody here frees. With a 16-character text a record takes 4 + 4 + 4 + 8 + (4 + 16) +
// 64 = 104 bytes, the short filling a whole 4-byte unit.
bool_t codeMixed(XDR* x, Mixed* r) {
    char* text = r->text;
    return tirpc.int32(x, &r->number) && tirpc.int16(x, &r->small) && tirpc.boolean(x, &r->flag) &&
           tirpc.float64(x, &r->real) && tirpc.string(x, &text, 16) &&
           tirpc.opaque(x, reinterpret_cast<char*>(r->blob), 64);
}

}  // namespace

// The library has to be loaded before any lookup. The chain stops at the first name that is
// missing, so after false the later fields may still be null and no row may run. The error text is
// dropped.
bool tirpcLoad() {
    std::string error;
    return k2test::tirpc::load(error) && find("xdrmem_create", tirpc.create) &&
           find("xdr_int", tirpc.int32) && find("xdr_short", tirpc.int16) &&
           find("xdr_bool", tirpc.boolean) && find("xdr_double", tirpc.float64) &&
           find("xdr_string", tirpc.string) && find("xdr_opaque", tirpc.opaque) &&
           find("xdr_bytes", tirpc.bytes) && find("xdr_vector", tirpc.vector);
}

bool tirpcEncodeInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_ENCODE);
    for (uint32_t i = 0; i < count; ++i) {
        // The position lives in the stream, so values[3] lands in bytes 12 to 15. With a size of
        // 10 the third call fails, as only 2 bytes are left.
        if (!tirpc.int32(&x, const_cast<int32_t*>(&values[i]))) return false;
    }
    return true;
}

bool tirpcDecodeInts(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_DECODE);
    for (uint32_t i = 0; i < count; ++i) {
        // On failure the values before i have already been overwritten.
        if (!tirpc.int32(&x, &values[i])) return false;
    }
    return true;
}

bool tirpcEncodeIntVector(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_ENCODE);
    // xdr_vector writes no element count, so the bytes equal those of tirpcEncodeInts; only the
    // number of calls made from here differs.
    return tirpc.vector(&x, reinterpret_cast<char*>(const_cast<int32_t*>(values)), count, 4,
                        reinterpret_cast<xdrproc_t>(tirpc.int32));
}

bool tirpcDecodeIntVector(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_DECODE);
    return tirpc.vector(&x, reinterpret_cast<char*>(values), count, 4,
                        reinterpret_cast<xdrproc_t>(tirpc.int32));
}

bool tirpcEncodeMixed(uint8_t* buffer, uint32_t size, const Mixed* records, uint32_t count) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_ENCODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!codeMixed(&x, const_cast<Mixed*>(&records[i]))) return false;
    }
    return true;
}

bool tirpcDecodeMixed(uint8_t* buffer, uint32_t size, Mixed* records, uint32_t count) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_DECODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!codeMixed(&x, &records[i])) return false;
    }
    return true;
}

bool tirpcEncodeBlock(uint8_t* buffer, uint32_t size, const uint8_t* block, uint32_t length) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_ENCODE);
    char* data = reinterpret_cast<char*>(const_cast<uint8_t*>(block));
    // The wire form is a 4-byte length and then the bytes padded to a multiple of four, so a block
    // of 5 needs 4 + 8 = 12 bytes of buffer.
    return tirpc.bytes(&x, &data, &length, length);
}

bool tirpcDecodeBlock(uint8_t* buffer, uint32_t size, uint8_t* block, uint32_t length) {
    XDR x;
    tirpc.create(&x, reinterpret_cast<char*>(buffer), size, XDR_DECODE);
    char* data = reinterpret_cast<char*>(block);
    // Because data is not null, the bytes go straight into the caller's block. A wire length above
    // the limit makes the call fail.
    return tirpc.bytes(&x, &data, &length, length);
}

}  // namespace xdrbench
