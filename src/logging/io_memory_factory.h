// IOBuffer and IOMemoryFactory: the buffer records that carry log records and ECOM messages, and
// the allocator that hands them out. The logging layer is their first user (every log record is
// one IOBuffer), so they live here, below ECOM. A factory may be used from several threads at once.
#pragma once

#include <cstdint>

namespace ZK_CORE::DTC {

constexpr uint32_t kIOBufferMagic = 0x70707070;

// Result codes of a buffer store.
namespace store_result {
constexpr int kDone = 0;
constexpr int kNoDataMemory = -1;    // no data block could be allocated
constexpr int kBadArgument = -2;     // a null record or out, a size over the limit, a dead record
constexpr int kNoRecordMemory = -3;  // no record could be allocated
// Never answered by IOMemoryFactory itself; a store of another kind may (a connection then
// answers connection_result::kStoreFailed).
constexpr int kStoreFailure = -4;
}  // namespace store_result

// 28 bytes on a 32-bit build; the data pointer widens on 64-bit builds.
struct IOBuffer {
    uint32_t magic;        // kIOBufferMagic while the record is live
    uint32_t reserved[3];  // zero
    uint32_t capacity;     // size of the data block in bytes
    uint32_t length;       // bytes in use, 0 when handed out
    uint8_t* data;         // heap block of `capacity` bytes
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(IOBuffer) == 28, "IOBuffer is 28 bytes on a 32-bit build");
#endif

class IOMemoryFactory {
  public:
    // `limit` is the largest block handed out; 0 means no limit.
    explicit IOMemoryFactory(uint32_t limit) : limit_(limit) {}
    virtual ~IOMemoryFactory() = default;

    // Size 0xFFFFFFFF asks for the default size: the limit when set, else 65536.
    // Answers kDone with a fresh record in *out; kBadArgument for a size over the limit or a null
    // out (*out is left as it was); kNoRecordMemory when no record could be allocated;
    // kNoDataMemory when no data block could be allocated (*out is then null).
    virtual int allocate(IOBuffer** out, uint32_t size);
    // Answers kDone after freeing the record and its block; kBadArgument for a null record or one
    // that is not live (already released).
    virtual int release(IOBuffer* buffer);

    uint32_t limit() const { return limit_; }

  private:
    uint32_t limit_;
};

}  // namespace ZK_CORE::DTC
