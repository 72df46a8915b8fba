// The exported memory stream over a caller's buffer, and the process-wide byte-order switch.
// Every codec moves its units through the inline helpers of xdr_unit.h; these functions are the
// same operations for callers that write their own codecs. A stream belongs to one caller.
#include <climits>

#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_unit.h"

// The record is part of the exported interface: six 32-bit fields on the 32-bit host.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(xdr_stream) == 24, "xdr_stream must stay 24 bytes");
#endif

namespace ZK_CORE::DTC {

namespace xdr_detail {
std::atomic<bool> nativeOrder{true};
}

void xdr_use_network_order() { xdr_detail::nativeOrder.store(false, std::memory_order_relaxed); }

bool xdr_native_order() { return xdr_detail::nativeOrder.load(std::memory_order_relaxed); }

}  // namespace ZK_CORE::DTC

using namespace ZK_CORE::DTC::xdr_detail;

extern "C" {

void xdrmem_create(xdr_stream* stream, void* buffer, uint32_t size, int32_t operation) {
    if (!stream) return;
    stream->operation = operation;
    stream->base = static_cast<uint8_t*>(buffer);
    stream->cursor = stream->base;
    // A missing buffer holds nothing; a buffer beyond what `remaining` can count is used as far
    // as it can count.
    if (!buffer) size = 0;
    stream->remaining = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int32_t xdrmem_getlong(xdr_stream* stream, int32_t* value) {
    if (!stream || !value) return 0;
    uint32_t unit;
    if (!getUnit(stream, unit)) return 0;
    *value = static_cast<int32_t>(unit);
    return 1;
}

int32_t xdrmem_putlong(xdr_stream* stream, const int32_t* value) {
    if (!stream || !value) return 0;
    return putUnit(stream, static_cast<uint32_t>(*value));
}

int32_t xdrmem_getbytes(xdr_stream* stream, void* destination, uint32_t length) {
    if (!stream || (!destination && length != 0)) return 0;
    return getBytes(stream, destination, length);
}

int32_t xdrmem_putbytes(xdr_stream* stream, const void* source, uint32_t length) {
    if (!stream || (!source && length != 0)) return 0;
    return putBytes(stream, source, length);
}

uint32_t xdrmem_getpos(const xdr_stream* stream) {
    if (!stream) return 0;
    return static_cast<uint32_t>(stream->cursor - stream->base);
}

int32_t xdrmem_setpos(xdr_stream* stream, uint32_t position) {
    if (!stream) return 0;
    // The end is where the cursor plus what remains points; after a failed request it lies
    // before the buffer's true end, and the stream cannot be moved past it.
    int64_t end = int64_t{stream->cursor - stream->base} + stream->remaining;
    if (int64_t{position} > end) return 0;
    stream->cursor = stream->base + position;
    stream->remaining = static_cast<int32_t>(end - int64_t{position});
    return 1;
}

uint8_t* xdrmem_inline(xdr_stream* stream, uint32_t length) {
    // Unlike a get or put, a refused request leaves the stream as it was.
    if (!stream || stream->remaining < 0 || length > static_cast<uint32_t>(stream->remaining)) {
        return nullptr;
    }
    uint8_t* block = stream->cursor;
    stream->cursor += length;
    stream->remaining -= static_cast<int32_t>(length);
    return block;
}

void xdrmem_destroy(xdr_stream*) {}

}  // extern "C"
