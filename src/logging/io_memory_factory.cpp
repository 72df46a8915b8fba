/*
 * Allocates each record and its data block separately on the heap, and uses the magic number to
 * recognise live records on release.
 */
#include "logging/io_memory_factory.h"

#include <cstdlib>
#include <cstring>

namespace ZK_CORE::DTC {

int IOMemoryFactory::allocate(IOBuffer** out, uint32_t size) {
    if (size == 0xFFFFFFFFu) {
        size = limit_ ? limit_ : 0x10000u;
    } else if (limit_ && size > limit_) {
        return -2;
    }
    if (!out) return -2;
    auto* record = static_cast<IOBuffer*>(std::calloc(1, sizeof(IOBuffer)));
    *out = record;
    if (!record) return -3;
    // malloc(0) may answer null, which would look like a failure, so a size of 0 still takes one
    // byte while capacity stays 0.
    record->data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!record->data) {
        std::free(record);
        *out = nullptr;
        return -1;
    }
    record->capacity = size;
    record->length = 0;
    record->magic = kIOBufferMagic;
    return 0;
}

int IOMemoryFactory::release(IOBuffer* buffer) {
    if (!buffer || buffer->magic != kIOBufferMagic) return -2;
    std::free(buffer->data);
    std::memset(buffer, 0, sizeof *buffer);
    std::free(buffer);
    return 0;
}

}  // namespace ZK_CORE::DTC
