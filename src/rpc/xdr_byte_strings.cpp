// The exported codecs of byte strings and texts: xdr_opaque, xdr_bytes, xdr_netobj, xdr_string,
// xdr_wrapstring. A decode into a null pointer allocates (see xdr_allocator.h); the same codec
// under XDR_FREE frees and nulls the pointer. Allocation failures print one fixed line to
// standard error. A stream belongs to one caller.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rpc/xdr_allocator.h"
#include "rpc/xdr_unit.h"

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

}  // namespace

extern "C" {

int32_t xdr_opaque(xdr_stream* stream, void* bytes, uint32_t count) {
    if (!stream) return 0;
    if (count == 0) return 1;
    static const uint8_t zeros[4] = {};
    uint8_t scratch[4];  // the pad bytes of a decode are read and ignored
    uint32_t padding = paddingOf(count);
    switch (stream->operation) {
        case XDR_DECODE:
            return bytes && getBytes(stream, bytes, count) && getBytes(stream, scratch, padding);
        case XDR_ENCODE:
            return bytes && putBytes(stream, bytes, count) && putBytes(stream, zeros, padding);
        case XDR_FREE:
            return 1;
        default:
            return 0;
    }
}

int32_t xdr_bytes(xdr_stream* stream, char** bytes, uint32_t* length, uint32_t maximum) {
    if (!stream || !bytes || !length || !codeUnit(stream, *length)) return 0;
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
