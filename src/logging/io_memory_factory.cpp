#include "logging/io_memory_factory.h"

#include <cstdlib>
#include <cstring>

namespace ZK_CORE::DTC {

using namespace store_result;

int IOMemoryFactory::allocate(IOBuffer** out, uint32_t size) {
    if (size == 0xFFFFFFFFu) {
        size = limit_ ? limit_ : 0x10000u;
    } else if (limit_ && size > limit_) {
        return kBadArgument;
    }
    if (!out) return kBadArgument;
    auto* record = static_cast<IOBuffer*>(std::calloc(1, sizeof(IOBuffer)));
    *out = record;
    if (!record) return kNoRecordMemory;
    record->data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!record->data) {
        std::free(record);
        *out = nullptr;
        return kNoDataMemory;
    }
    record->capacity = size;
    record->length = 0;
    record->magic = kIOBufferMagic;
    return kDone;
}

int IOMemoryFactory::release(IOBuffer* buffer) {
    if (!buffer || buffer->magic != kIOBufferMagic) return kBadArgument;
    std::free(buffer->data);
    std::memset(buffer, 0, sizeof *buffer);
    std::free(buffer);
    return kDone;
}

}  // namespace ZK_CORE::DTC
