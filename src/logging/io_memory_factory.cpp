#include "logging/io_memory_factory.h"

#include <cstdlib>
#include <cstring>

namespace ZK_CORE::DTC {
namespace {

void freeRecord(IOBuffer* record) {
    std::free(record->data);
    std::memset(record, 0, sizeof *record);
    std::free(record);
}

}  // namespace

IOMemoryFactory::~IOMemoryFactory() {
    if (IOBuffer* kept = spare_.exchange(nullptr, std::memory_order_acquire)) freeRecord(kept);
}

using namespace store_result;

int IOMemoryFactory::allocate(IOBuffer** out, uint32_t size) {
    if (size == 0xFFFFFFFFu) {
        size = limit_ ? limit_ : 0x10000u;
    } else if (limit_ && size > limit_) {
        return kBadArgument;
    }
    if (!out) return kBadArgument;
    if (IOBuffer* kept = spare_.exchange(nullptr, std::memory_order_acquire)) {
        if (kept->capacity == size) {
            // The kept record was cleared but for its block and capacity when it was released.
            kept->magic = kIOBufferMagic;
            *out = kept;
            return kDone;
        }
        freeRecord(kept);
    }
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
    // Not live from here on, so that a second release of the same record is refused.
    buffer->magic = 0;
    buffer->reserved[0] = buffer->reserved[1] = buffer->reserved[2] = 0;
    buffer->length = 0;
    IOBuffer* empty = nullptr;
    if (buffer->data && spare_.compare_exchange_strong(empty, buffer, std::memory_order_release,
                                                       std::memory_order_relaxed)) {
        return kDone;
    }
    freeRecord(buffer);
    return kDone;
}

}  // namespace ZK_CORE::DTC
