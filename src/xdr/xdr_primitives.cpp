// The exported codecs of single values, and the RPC header codec. Each moves one 32-bit unit
// (xdr_double two, xdr_void none) in the stream's direction; XDR_FREE succeeds untouched and any
// other operation fails. A decode stores its value only once the whole value was read.
#include <cstring>

#include "xdr/xdr_rpc_header.h"
#include "xdr/xdr_unit.h"

using namespace ZK_CORE::DTC::xdr_detail;

namespace {

// Codes *value as one unit: `toUnit` widens it for encoding, `fromUnit` narrows a decoded unit.
template <typename T, typename ToUnit, typename FromUnit>
inline int32_t codeValue(xdr_stream* stream, T* value, ToUnit toUnit, FromUnit fromUnit) {
    if (!stream) return 0;
    switch (stream->operation) {
        case XDR_ENCODE:
            return value && putUnit(stream, toUnit(*value));
        case XDR_DECODE: {
            uint32_t unit;
            if (!value || !getUnit(stream, unit)) return 0;
            *value = fromUnit(unit);
            return 1;
        }
        case XDR_FREE:
            return 1;
        default:
            return 0;
    }
}

template <typename T>
inline int32_t codeWord(xdr_stream* stream, T* value) {
    static_assert(sizeof(T) == 4, "a unit codec moves 32-bit values");
    // The common case first, with the fewest tests: a unit that fits.
    if (stream && value && stream->remaining >= 4) {
        if (stream->operation == XDR_ENCODE) {
            storeUnit(stream, static_cast<uint32_t>(*value));
            return 1;
        }
        if (stream->operation == XDR_DECODE) {
            *value = static_cast<T>(loadUnit(stream));
            return 1;
        }
    }
    return codeValue(
        stream, value, [](T v) { return static_cast<uint32_t>(v); },
        [](uint32_t unit) { return static_cast<T>(unit); });
}

// Sign-extends the byte whatever the signedness of the caller's type: 0xFF travels as 0xFFFFFFFF
// for xdr_u_char too, which is what the DTC expects.
template <typename T>
inline int32_t codeByte(xdr_stream* stream, T* value) {
    return codeValue(
        stream, value, [](T v) { return static_cast<uint32_t>(int32_t{static_cast<int8_t>(v)}); },
        [](uint32_t unit) { return static_cast<T>(unit & 0xFFu); });
}

}  // namespace

extern "C" {

int32_t xdr_void(xdr_stream*, void*) { return 1; }

int32_t xdr_int(xdr_stream* stream, int32_t* value) { return codeWord(stream, value); }

int32_t xdr_u_int(xdr_stream* stream, uint32_t* value) { return codeWord(stream, value); }

int32_t xdr_long(xdr_stream* stream, int32_t* value) { return codeWord(stream, value); }

int32_t xdr_u_long(xdr_stream* stream, uint32_t* value) { return codeWord(stream, value); }

int32_t xdr_uint32_t(xdr_stream* stream, uint32_t* value) { return codeWord(stream, value); }

int32_t xdr_enum(xdr_stream* stream, int32_t* value) { return codeWord(stream, value); }

int32_t xdr_short(xdr_stream* stream, int16_t* value) {
    return codeValue(
        stream, value, [](int16_t v) { return static_cast<uint32_t>(int32_t{v}); },
        [](uint32_t unit) { return static_cast<int16_t>(unit & 0xFFFFu); });
}

int32_t xdr_u_short(xdr_stream* stream, uint16_t* value) {
    return codeValue(
        stream, value, [](uint16_t v) { return uint32_t{v}; },
        [](uint32_t unit) { return static_cast<uint16_t>(unit & 0xFFFFu); });
}

int32_t xdr_char(xdr_stream* stream, char* value) { return codeByte(stream, value); }

int32_t xdr_u_char(xdr_stream* stream, unsigned char* value) { return codeByte(stream, value); }

int32_t xdr_bool(xdr_stream* stream, int32_t* value) {
    return codeValue(
        stream, value, [](int32_t v) { return v != 0 ? 1u : 0u; },
        [](uint32_t unit) { return unit != 0 ? 1 : 0; });
}

int32_t xdr_float(xdr_stream* stream, float* value) {
    static_assert(sizeof(float) == 4, "IEEE 754 single");
    return codeValue(
        stream, value,
        [](float v) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            return bits;
        },
        [](uint32_t bits) {
            float v;
            std::memcpy(&v, &bits, 4);
            return v;
        });
}

// The word at the lower address goes first (the low-order half on a little-endian host), each
// in the stream's unit order: the DTC reads doubles this way, unlike standard XDR.
int32_t xdr_double(xdr_stream* stream, double* value) {
    static_assert(sizeof(double) == 8, "IEEE 754 double");
    if (!stream) return 0;
    uint32_t words[2];
    switch (stream->operation) {
        case XDR_ENCODE:
            if (!value) return 0;
            std::memcpy(words, value, 8);
            if (stream->remaining < 8)
                return putUnit(stream, words[0]) && putUnit(stream, words[1]);
            storeUnits(stream, words, 2);
            return 1;
        case XDR_DECODE:
            if (!value) return 0;
            if (stream->remaining < 8) {
                if (!getUnit(stream, words[0]) || !getUnit(stream, words[1])) return 0;
            } else {
                loadUnits(stream, words, 2);
            }
            std::memcpy(value, words, 8);
            return 1;
        case XDR_FREE:
            return 1;
        default:
            return 0;
    }
}

}  // extern "C"

namespace ZK_CORE::DTC {

int32_t xdr_rpc_header(xdr_stream* stream, void* header) {
    if (!stream || !header) return 0;
    if (stream->operation == XDR_ENCODE) return putBytes(stream, header, kRpcHeaderSize);
    return getBytes(stream, header, kRpcHeaderSize);
}

}  // namespace ZK_CORE::DTC
