// The floors of any per-value codec call on the exported stream record: a call, not inlined, that
// stores one byte-swapped unit and moves the record's cursor. The cursor lives in the caller's
// record, so every call waits for the previous call's store of it.
//
// Two rows: the checked floor does the work every codec must do on a memory stream - refuse a
// unit that does not fit and keep `remaining` - and nothing else; it is the floor the per-call
// goal is measured against. The bare floor skips the check and the count as well: no codec that
// keeps the stream's accounting can reach it, and it is printed as the lower bound it is.
#include <cstring>

#include <kestrel2/xdr.h>

#include "xdr_rows.h"

namespace xdrbench {
namespace {

#if defined(__GNUC__)
#define XDR_FLOOR_NOINLINE __attribute__((noinline))
#else
#define XDR_FLOOR_NOINLINE
#endif

uint32_t bigEndian(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

XDR_FLOOR_NOINLINE int32_t floorPutUnit(xdr_stream* stream, const int32_t* value) {
    const uint32_t v = bigEndian(*value);
    std::memcpy(stream->cursor, &v, 4);
    stream->cursor += 4;
    return 1;
}

XDR_FLOOR_NOINLINE int32_t floorPutCheckedUnit(xdr_stream* stream, const int32_t* value) {
    uint8_t* const cursor = stream->cursor;
    const int32_t remaining = stream->remaining;
    if (remaining < 4) return 0;
    const uint32_t v = bigEndian(*value);
    std::memcpy(cursor, &v, 4);
    stream->cursor = cursor + 4;
    stream->remaining = remaining - 4;
    return 1;
}

}  // namespace

bool floorCallInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_ENCODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!floorPutUnit(&s, &values[i])) return false;
    }
    return true;
}

bool floorCheckedCallInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_ENCODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!floorPutCheckedUnit(&s, &values[i])) return false;
    }
    return true;
}

}  // namespace xdrbench
