// Inline space accounting and 32-bit unit moves shared by the memory-stream functions and every
// codec, so that a codec reaches the buffer without a call. Internal to src/xdr/; not thread-safe
// per stream (a stream belongs to one caller).
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

#include <kestrel2/xdr.h>

#include "utilities/byte_order.h"

namespace ZK_CORE::DTC::xdr_detail {

// Any codec as the generic codec type, through a plain function pointer type.
template <typename Function>
xdr_codec asCodec(Function* function) {
    return reinterpret_cast<xdr_codec>(reinterpret_cast<void (*)()>(function));
}

// Set while units are stored in the host's order; see xdr_byte_order.h.
extern std::atomic<bool> nativeOrder;

// A unit as it is stored: reordered unless the host's order is still in use. The same reversal
// serves both directions.
inline uint32_t inStreamOrder(uint32_t unit) {
    return nativeOrder.load(std::memory_order_relaxed) ? unit : reverseBytes32(unit);
}

// Copies `length` bytes between the stream and the caller's memory (which never overlap). Short
// strings and opaque fields are the common case on the wire, so up to 64 bytes are copied with
// fixed-size moves instead of a library call.
inline void copyBytes(void* to, const void* from, std::size_t length) {
    auto* d = static_cast<uint8_t*>(to);
    const auto* s = static_cast<const uint8_t*>(from);
    if (length > 64) {
        std::memcpy(d, s, length);
    } else if (length >= 16) {
        for (std::size_t i = 0; i + 16 <= length; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + length - 16, s + length - 16, 16);
    } else if (length >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, s, 8);
        std::memcpy(&tail, s + length - 8, 8);
        std::memcpy(d, &head, 8);
        std::memcpy(d + length - 8, &tail, 8);
    } else if (length >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, s, 4);
        std::memcpy(&tail, s + length - 4, 4);
        std::memcpy(d, &head, 4);
        std::memcpy(d + length - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < length; ++i) d[i] = s[i];
    }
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

// REQUIRES: at least 4 bytes remain.
inline void storeUnit(xdr_stream* stream, uint32_t unit) {
    if (!nativeOrder.load(std::memory_order_relaxed)) unit = reverseBytes32(unit);
    std::memcpy(stream->cursor, &unit, 4);
    stream->cursor += 4;
    stream->remaining -= 4;
}

// REQUIRES: at least 4 bytes remain.
inline uint32_t loadUnit(xdr_stream* stream) {
    uint32_t raw;
    std::memcpy(&raw, stream->cursor, 4);
    stream->cursor += 4;
    stream->remaining -= 4;
    return nativeOrder.load(std::memory_order_relaxed) ? raw : reverseBytes32(raw);
}

inline bool putUnit(xdr_stream* stream, uint32_t unit) {
    if (stream->remaining < 4) return takeSpace(stream, 4);
    storeUnit(stream, unit);
    return true;
}

inline bool getUnit(xdr_stream* stream, uint32_t& unit) {
    if (stream->remaining < 4) return takeSpace(stream, 4);
    unit = loadUnit(stream);
    return true;
}

inline bool putBytes(xdr_stream* stream, const void* source, uint32_t length) {
    if (!takeSpace(stream, length)) return false;
    copyBytes(stream->cursor, source, length);
    stream->cursor += length;
    return true;
}

inline bool getBytes(xdr_stream* stream, void* destination, uint32_t length) {
    if (!takeSpace(stream, length)) return false;
    copyBytes(destination, stream->cursor, length);
    stream->cursor += length;
    return true;
}

// Stores `count` units from `units`, with one update of the stream. REQUIRES: they fit.
inline void storeUnits(xdr_stream* stream, const uint32_t* units, uint32_t count) {
    uint8_t* cursor = stream->cursor;
    const bool native = nativeOrder.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t unit = native ? units[i] : reverseBytes32(units[i]);
        std::memcpy(cursor + std::size_t{i} * 4, &unit, 4);
    }
    stream->cursor = cursor + std::size_t{count} * 4;
    stream->remaining -= static_cast<int32_t>(count * 4);
}

// Loads `count` units into `units`, with one update of the stream. REQUIRES: they fit.
inline void loadUnits(xdr_stream* stream, uint32_t* units, uint32_t count) {
    const uint8_t* cursor = stream->cursor;
    const bool native = nativeOrder.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t unit;
        std::memcpy(&unit, cursor + std::size_t{i} * 4, 4);
        units[i] = native ? unit : reverseBytes32(unit);
    }
    stream->cursor += std::size_t{count} * 4;
    stream->remaining -= static_cast<int32_t>(count * 4);
}

// Moves `count` 4-byte values at `values` as units in the stream's direction, as many as fit; a
// stream without room for all of them is left as the unit-by-unit loop would leave it, failed at
// the first unit that did not fit. XDR_FREE succeeds; other operations fail.
inline bool codeUnits(xdr_stream* stream, void* values, uint32_t count) {
    const int32_t operation = stream->operation;
    if (operation == XDR_FREE) return true;
    if (operation != XDR_ENCODE && operation != XDR_DECODE) return count == 0;
    const uint32_t room = stream->remaining > 0 ? static_cast<uint32_t>(stream->remaining) / 4 : 0;
    const uint32_t fit = count < room ? count : room;
    const bool encode = operation == XDR_ENCODE;
    const uint8_t* from = encode ? static_cast<const uint8_t*>(values) : stream->cursor;
    uint8_t* to = encode ? stream->cursor : static_cast<uint8_t*>(values);
    if (fit == 0) {
        // nothing moves (and an empty stream may have no buffer at all)
    } else if (nativeOrder.load(std::memory_order_relaxed)) {
        std::memcpy(to, from, std::size_t{fit} * 4);
    } else {
        for (uint32_t i = 0; i < fit; ++i) {
            uint32_t unit;
            std::memcpy(&unit, from + std::size_t{i} * 4, 4);
            unit = reverseBytes32(unit);
            std::memcpy(to + std::size_t{i} * 4, &unit, 4);
        }
    }
    stream->cursor += std::size_t{fit} * 4;
    stream->remaining -= static_cast<int32_t>(fit * 4);
    return fit == count || takeSpace(stream, 4);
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
