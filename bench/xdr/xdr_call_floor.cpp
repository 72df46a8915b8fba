// The floor of any per-value codec call on the exported stream record: a call, not inlined, that
// only stores one byte-swapped unit and advances the record's cursor, with no checks at all. The
// cursor lives in the caller's record, so every call waits for the previous call's store of it;
// no codec called once per value can beat this row.
#include <cstring>

#include <kestrel2/xdr.h>

#include "xdr_rows.h"

namespace xdrbench {

#if defined(__GNUC__)
__attribute__((noinline))
#endif
int32_t
floorPutUnit(xdr_stream* stream, const int32_t* value) {
    uint32_t v = static_cast<uint32_t>(*value);
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    std::memcpy(stream->cursor, &v, 4);
    stream->cursor += 4;
    return 1;
}

bool floorCallInts(uint8_t* buffer, uint32_t size, const int32_t* values, uint32_t count) {
    xdr_stream s;
    xdrmem_create(&s, buffer, size, XDR_ENCODE);
    for (uint32_t i = 0; i < count; ++i) {
        if (!floorPutUnit(&s, &values[i])) return false;
    }
    return true;
}

}  // namespace xdrbench
