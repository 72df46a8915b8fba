// The exported array codecs: xdr_array (element by element, through the element codec),
// xdr_array_same (one block in the host's memory representation) and xdr_vector (fixed count).
// A decode into a null array allocates it; the same codec under XDR_FREE frees and nulls it.
// A stream belongs to one caller.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xdr/xdr_allocator.h"
#include "xdr/xdr_unit.h"

using namespace ZK_CORE::DTC::xdr_detail;
using ZK_CORE::DTC::xdr_allocate;

namespace {

// Codes the count unit and checks it against the maximum (not under XDR_FREE, which must free
// whatever was stored). Answers the array's size in bytes through `bytes` (0 under XDR_FREE); a
// size that does not fit 32 bits fails, since a wrapped product would size the array smaller
// than its elements.
bool codeCount(xdr_stream* stream, uint32_t* count, uint32_t maximum, uint32_t elementSize,
               uint32_t& bytes) {
    if (!codeUnit(stream, *count)) return false;
    if (stream->operation == XDR_FREE) return true;  // the size is not needed to free
    if (*count > maximum) return false;
    uint64_t size = uint64_t{*count} * elementSize;
    if (size > UINT32_MAX) return false;
    bytes = static_cast<uint32_t>(size);
    return true;
}

// The exported codecs that move a 4-byte value as one unit, bit for bit.
bool isUnitCodec(xdr_codec element) {
    static const xdr_codec units[] = {
        asCodec(xdr_int),  asCodec(xdr_u_int),    asCodec(xdr_long), asCodec(xdr_u_long),
        asCodec(xdr_enum), asCodec(xdr_uint32_t), asCodec(xdr_float)};
    for (xdr_codec unit : units) {
        if (element == unit) return true;
    }
    return false;
}

// Runs the element codec over `count` elements from `base`, stopping at the first failure.
// Elements that are plain units move in one pass, leaving the stream and the array exactly as
// the element-by-element loop would.
int32_t codeElements(xdr_stream* stream, char* base, uint32_t count, uint32_t elementSize,
                     xdr_codec element) {
    if (elementSize == 4 && isUnitCodec(element)) return codeUnits(stream, base, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!call_indirect_xdr_func(element, stream, base + std::size_t{i} * elementSize)) return 0;
    }
    return 1;
}

}  // namespace

extern "C" {

int32_t xdr_array(xdr_stream* stream, void** array, uint32_t* count, uint32_t maximum,
                  uint32_t element_size, xdr_codec element) {
    uint32_t bytes = 0;
    if (!stream || !array || !count || !codeCount(stream, count, maximum, element_size, bytes)) {
        return 0;
    }
    const int32_t operation = stream->operation;
    if (!*array) {
        if (operation == XDR_FREE || (operation == XDR_DECODE && *count == 0)) return 1;
        // Encoding a null array only works for an empty one: there are no elements to read.
        if (operation == XDR_ENCODE && *count != 0) return 0;
        if (operation == XDR_DECODE) {
            *array = xdr_allocate(bytes);
            if (!*array) {
                std::fputs("xdr_array: out of memory\n", stderr);
                return 0;
            }
            std::memset(*array, 0, bytes);
        }
    }
    int32_t result =
        codeElements(stream, static_cast<char*>(*array), *count, element_size, element);
    if (operation == XDR_FREE) {
        std::free(*array);
        *array = nullptr;
    }
    return result;
}

int32_t xdr_array_same(xdr_stream* stream, void** array, uint32_t* count, uint32_t maximum,
                       uint32_t element_size, xdr_codec) {
    uint32_t bytes = 0;
    if (!stream || !array || !count || !codeCount(stream, count, maximum, element_size, bytes)) {
        return 0;
    }
    const uint64_t padded = (uint64_t{bytes} + 3) & ~uint64_t{3};
    const int32_t operation = stream->operation;
    if (!*array) {
        if (*count == 0 || operation == XDR_FREE) return 1;
        if (operation == XDR_ENCODE) return 0;
        // Checked before allocating, as for byte strings: the block must be in the stream.
        if (int64_t{stream->remaining} < static_cast<int64_t>(padded)) {
            takeSpace(stream, padded);
            return 0;
        }
        *array = xdr_allocate(bytes);  // not zeroed: every byte is copied in below
        if (!*array) return 0;
    }
    switch (operation) {
        case XDR_FREE:
            std::free(*array);
            *array = nullptr;
            return 1;
        case XDR_ENCODE:
            // The pad bytes are left as they are in the buffer: the receiver never reads them.
            if (!takeSpace(stream, padded)) return 0;
            if (bytes != 0) std::memcpy(stream->cursor, *array, bytes);
            break;
        default:  // XDR_DECODE
            if (!takeSpace(stream, padded)) return 0;
            if (bytes != 0) std::memcpy(*array, stream->cursor, bytes);
            break;
    }
    stream->cursor += padded;
    return 1;
}

int32_t xdr_vector(xdr_stream* stream, void* array, uint32_t count, uint32_t element_size,
                   xdr_codec element) {
    if (!stream) return 0;
    if (count == 0) return 1;
    if (!array) return 0;
    return codeElements(stream, static_cast<char*>(array), count, element_size, element);
}

}  // extern "C"
