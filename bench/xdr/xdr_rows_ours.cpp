// The benchmark rows against our codecs, called as a caller of the exported interface would.
#include <kestrel2/xdr.h>

#include "xdr_rows.h"

namespace xdrbench {

namespace {

// One chain of calls serves both directions, because the operation that xdrmem_create put in the
// stream decides whether a field is read or filled. The order of the calls is the wire order, and
// the libtirpc half keeps the same one so that the two rows compare. The first codec to answer 0
// ends the chain, with the fields after it left uncoded.
int32_t codeMixed(xdr_stream* s, Mixed* r) {
    // xdr_string wants the address of a pointer, which an array cannot give. The limit of 16
    // leaves the last of the 17 bytes for the terminator.
    char* text = r->text;
    return xdr_int(s, &r->number) && xdr_short(s, &r->small) && xdr_bool(s, &r->flag) &&
           xdr_double(s, &r->real) && xdr_string(s, &text, 16) && xdr_opaque(s, r->blob, 64);
}

}  // namespace

bool oursEncodeInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_ENCODE);
    for (uint32_t i = 0; i < count; ++i) {
        // The codec has one signature for both directions, so the const must go even though
        // encoding only reads the value.
        if (!xdr_int(&s, const_cast<int32_t*>(&values[i]))) return false;
    }
    return true;
}

bool oursDecodeInts(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_DECODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!xdr_int(&s, &values[i])) return false;
    }
    return true;
}

bool oursEncodeIntVector(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_ENCODE);
    // The step through void (*)() keeps GCC's -Wcast-function-type quiet about the differing
    // parameter lists. The 4 is the size of an element in memory.
    return xdr_vector(&s, const_cast<int32_t*>(values), count, 4,
                      reinterpret_cast<xdr_codec>(reinterpret_cast<void (*)()>(xdr_int)));
}

bool oursDecodeIntVector(uint8_t* buffer, uint32_t size, int32_t* values, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_DECODE);
    return xdr_vector(&s, values, count, 4,
                      reinterpret_cast<xdr_codec>(reinterpret_cast<void (*)()>(xdr_int)));
}

bool oursEncodeMixed(uint8_t* buffer, uint32_t size, const Mixed* records, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_ENCODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!codeMixed(&s, const_cast<Mixed*>(&records[i]))) return false;
    }
    return true;
}

bool oursDecodeMixed(uint8_t* buffer, uint32_t size, Mixed* records, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_DECODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!codeMixed(&s, &records[i])) return false;
    }
    return true;
}

bool oursEncodeBlock(uint8_t* buffer, uint32_t size, const uint8_t* block, uint32_t length) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_ENCODE);
    char* data = reinterpret_cast<char*>(const_cast<uint8_t*>(block));
    return xdr_bytes(&s, &data, &length, length);
}

bool oursDecodeBlock(uint8_t* buffer, uint32_t size, uint8_t* block, uint32_t length) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_DECODE);
    char* data = reinterpret_cast<char*>(block);
    // The length goes in twice, as the limit and as the place for the decoded count. That place is
    // this function's own copy, so a shorter block on the wire is not reported to the caller.
    return xdr_bytes(&s, &data, &length, length);
}

}  // namespace xdrbench
