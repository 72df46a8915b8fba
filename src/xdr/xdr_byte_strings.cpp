// The exported codecs of byte strings and texts: xdr_opaque, xdr_bytes, xdr_netobj, xdr_string,
// xdr_wrapstring. A decode into a null pointer allocates (see xdr_allocator.h); the same codec
// under XDR_FREE frees and nulls the pointer. Allocation failures print one fixed line to
// standard error. A stream belongs to one caller.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xdr/xdr_allocator.h"
#include "xdr/xdr_unit.h"

using namespace ZK_CORE::DTC::xdr_detail;
using ZK_CORE::DTC::xdr_allocate;

namespace {

constexpr uint32_t kNetobjMaximum = 1024;

uint32_t paddingOf(uint32_t count) { return (count % 4) != 0 ? 4 - count % 4 : 0; }

// A length read from the peer is checked against the bytes the stream still holds before memory
// is allocated for it, so a few hostile bytes cannot make the host allocate gigabytes. The
// stream is left as the read of those bytes would have left it.
bool streamHolds(xdr_stream* stream, uint32_t length) {
    if (int64_t{stream->remaining} >= int64_t{length}) return true;
    takeSpace(stream, length);
    return false;
}

// Writes the length unit, `count` bytes and their zero padding with one update of the stream.
// Answers false, changing nothing, when they do not all fit.
bool putCounted(xdr_stream* stream, const void* bytes, uint32_t count) {
    const int64_t total = 4 + int64_t{count} + paddingOf(count);
    if (int64_t{stream->remaining} < total) return false;
    uint8_t* cursor = stream->cursor;
    const uint32_t unit = inStreamOrder(count);
    std::memcpy(cursor, &unit, 4);
    if (count != 0) {
        const uint32_t zero = 0;
        std::memcpy(cursor + total - 4, &zero, 4);  // the padding, before the bytes cover its front
        copyBytes(cursor + 4, bytes, count);
    }
    stream->cursor = cursor + total;
    stream->remaining -= static_cast<int32_t>(total);
    return true;
}

// Reads a length unit of at most `maximum` (not 0xFFFFFFFF) and its bytes into `destination`,
// with one update of the stream, and answers the length through `count`. Answers false,
// changing nothing, in every other case, which the unit-by-unit path then handles.
bool getCounted(xdr_stream* stream, void* destination, uint32_t maximum, uint32_t& count) {
    if (stream->remaining < 4) return false;
    const uint8_t* cursor = stream->cursor;
    uint32_t unit;
    std::memcpy(&unit, cursor, 4);
    unit = inStreamOrder(unit);
    if (unit > maximum || unit == 0xFFFFFFFFu) return false;
    const int64_t total = 4 + int64_t{unit} + paddingOf(unit);
    if (int64_t{stream->remaining} < total) return false;
    copyBytes(destination, cursor + 4, unit);
    stream->cursor += total;
    stream->remaining -= static_cast<int32_t>(total);
    count = unit;
    return true;
}

}  // namespace

extern "C" {

int32_t xdr_opaque(xdr_stream* stream, void* bytes, uint32_t count) {
    if (!stream) return 0;
    if (count == 0) return 1;
    static const uint8_t zeros[4] = {};
    uint8_t scratch[4];  // the pad bytes of a decode are read and ignored
    const uint32_t padding = paddingOf(count);
    const int64_t padded = int64_t{count} + padding;
    const bool fits = int64_t{stream->remaining} >= padded;
    uint8_t* cursor = stream->cursor;
    switch (stream->operation) {
        case XDR_DECODE:
            if (!bytes) return 0;
            if (!fits) return getBytes(stream, bytes, count) && getBytes(stream, scratch, padding);
            copyBytes(bytes, cursor, count);
            break;
        case XDR_ENCODE: {
            if (!bytes) return 0;
            if (!fits) return putBytes(stream, bytes, count) && putBytes(stream, zeros, padding);
            // Zero the last word of the padded block, then copy the bytes over its front.
            const uint32_t zero = 0;
            std::memcpy(cursor + padded - 4, &zero, 4);
            copyBytes(cursor, bytes, count);
            break;
        }
        case XDR_FREE:
            return 1;
        default:
            return 0;
    }
    // One update of the stream for bytes and padding together.
    stream->cursor = cursor + padded;
    stream->remaining -= static_cast<int32_t>(padded);
    return 1;
}

int32_t xdr_bytes(xdr_stream* stream, char** bytes, uint32_t* length, uint32_t maximum) {
    if (!stream || !bytes || !length) return 0;
    // The common cases first: a block that fits, coded with one update of the stream.
    if (*bytes && stream->operation == XDR_DECODE && getCounted(stream, *bytes, maximum, *length)) {
        return 1;
    }
    if (stream->operation == XDR_ENCODE && *length <= maximum && (*bytes || *length == 0) &&
        putCounted(stream, *bytes, *length)) {
        return 1;
    }
    if (!codeUnit(stream, *length)) return 0;
    uint32_t count = *length;
    switch (stream->operation) {
        case XDR_DECODE:
            if (count > maximum) return 0;
            if (count == 0) return 1;
            if (!*bytes) {
                if (!streamHolds(stream, count)) return 0;
                *bytes = static_cast<char*>(xdr_allocate(count));
                if (!*bytes) {
                    std::fputs("xdr_bytes: out of memory\n", stderr);
                    return 0;
                }
            }
            return xdr_opaque(stream, *bytes, count);
        case XDR_ENCODE:
            return count <= maximum && xdr_opaque(stream, *bytes, count);
        default:  // XDR_FREE, whatever the stored length
            std::free(*bytes);
            *bytes = nullptr;
            return 1;
    }
}

int32_t xdr_netobj(xdr_stream* stream, xdr_counted_bytes* record) {
    if (!record) return 0;
    return xdr_bytes(stream, &record->bytes, &record->length, kNetobjMaximum);
}

int32_t xdr_string(xdr_stream* stream, char** text, uint32_t maximum) {
    if (!stream || !text) return 0;
    const int32_t operation = stream->operation;
    if (operation == XDR_FREE && !*text) return 1;
    std::size_t measured = 0;
    if ((operation == XDR_ENCODE || operation == XDR_FREE) && *text) measured = std::strlen(*text);
    if (measured > UINT32_MAX) return 0;
    uint32_t length = static_cast<uint32_t>(measured);
    // The common cases first: a text that fits, coded with one update of the stream.
    if (operation == XDR_ENCODE && length <= maximum && putCounted(stream, *text, length)) return 1;
    if (operation == XDR_DECODE && *text && getCounted(stream, *text, maximum, length)) {
        (*text)[length] = '\0';
        return 1;
    }
    if (!codeUnit(stream, length) || length > maximum) return 0;
    switch (operation) {
        case XDR_FREE:
            std::free(*text);
            *text = nullptr;
            return 1;
        case XDR_ENCODE:
            return xdr_opaque(stream, *text, length);
        default:  // XDR_DECODE
            // A length of 0xFFFFFFFF succeeds without reading further: no text of that length
            // can follow, and length + 1 would wrap.
            if (length == 0xFFFFFFFFu) return 1;
            if (!*text) {
                if (!streamHolds(stream, length)) return 0;
                *text = static_cast<char*>(xdr_allocate(std::size_t{length} + 1));
                if (!*text) {
                    std::fputs("xdr_string: out of memory\n", stderr);
                    return 0;
                }
            }
            (*text)[length] = '\0';
            return xdr_opaque(stream, *text, length);
    }
}

int32_t xdr_wrapstring(xdr_stream* stream, char** text) {
    return xdr_string(stream, text, 0xFFFFFFFFu) ? 1 : 0;
}

}  // extern "C"
