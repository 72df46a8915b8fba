// Inline space accounting and 32-bit unit moves shared by the memory-stream functions and every
// codec, so that a codec reaches the buffer without a call. Internal to src/rpc/; not thread-safe
// per stream (a stream belongs to one caller).
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#include <kestrel2/xdr.h>

namespace ZK_CORE::DTC::xdr_detail {

// Set while units are stored in the host's order; see xdr_byte_order.h.
extern std::atomic<bool> nativeOrder;

inline uint32_t reverseBytes(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

// Takes `length` bytes from what remains. Space is accounted by subtraction first: a request that
// does not fit still reduces `remaining` (it goes negative, saturating), so that every later
// request on the stream fails too. Lengths are unsigned, so any length above what remains fails.
inline bool takeSpace(xdr_stream* stream, uint64_t length) {
    if (length > UINT32_MAX) length = uint64_t{UINT32_MAX} + 1;
    int64_t left = int64_t{stream->remaining} - static_cast<int64_t>(length);
    if (left < 0) {
        stream->remaining = left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
        return false;
    }
    stream->remaining = static_cast<int32_t>(left);
    return true;
}

inline bool putUnit(xdr_stream* stream, uint32_t unit) {
    if (!takeSpace(stream, 4)) return false;
    if (!nativeOrder.load(std::memory_order_relaxed)) unit = reverseBytes(unit);
    std::memcpy(stream->cursor, &unit, 4);
    stream->cursor += 4;
    return true;
}

inline bool getUnit(xdr_stream* stream, uint32_t& unit) {
    if (!takeSpace(stream, 4)) return false;
    uint32_t raw;
    std::memcpy(&raw, stream->cursor, 4);
    unit = nativeOrder.load(std::memory_order_relaxed) ? raw : reverseBytes(raw);
    stream->cursor += 4;
    return true;
}

inline bool putBytes(xdr_stream* stream, const void* source, uint32_t length) {
    if (!takeSpace(stream, length)) return false;
    if (length != 0) std::memcpy(stream->cursor, source, length);
    stream->cursor += length;
    return true;
}

inline bool getBytes(xdr_stream* stream, void* destination, uint32_t length) {
    if (!takeSpace(stream, length)) return false;
    if (length != 0) std::memcpy(destination, stream->cursor, length);
    stream->cursor += length;
    return true;
}

// Codes one unit in the stream's direction: written from, or read into, `unit`. A failed read
// leaves `unit` as it was. XDR_FREE succeeds without touching anything; other operations fail.
inline bool codeUnit(xdr_stream* stream, uint32_t& unit) {
    switch (stream->operation) {
        case XDR_ENCODE:
            return putUnit(stream, unit);
        case XDR_DECODE:
            return getUnit(stream, unit);
        case XDR_FREE:
            return true;
        default:
            return false;
    }
}

}  // namespace ZK_CORE::DTC::xdr_detail
