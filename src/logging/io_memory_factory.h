// IOBuffer and IOMemoryFactory: the buffer records that carry log records and ECOM messages, and
// the allocator that hands them out. The logging layer is their first user (every log record is
// one IOBuffer), so they live here, below ECOM. A factory may be used from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace ZK_CORE::DTC {

constexpr uint32_t kIOBufferMagic = 0x70707070;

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
    // Frees the kept record, if any.
    virtual ~IOMemoryFactory();
    IOMemoryFactory(const IOMemoryFactory&) = delete;
    IOMemoryFactory& operator=(const IOMemoryFactory&) = delete;

    // Size 0xFFFFFFFF asks for the default size: the limit when set, else 65536.
    // Answers 0 with a fresh record in *out; -2 for a size over the limit or a null out (*out is
    // left as it was); -3 when no record could be allocated; -1 when no data block could be
    // allocated (*out is then null).
    virtual int allocate(IOBuffer** out, uint32_t size);
    // Answers 0 after freeing the record and its block; -2 for a null record or one that is not
    // live (already released).
    virtual int release(IOBuffer* buffer);

    uint32_t limit() const { return limit_; }

  private:
    uint32_t limit_;
    // The last released record, kept (not live) for the next allocation of its size: a logger
    // borrows one record per line and gives it back at once, so most lines then cost no heap
    // allocation. At most one record is kept; any other release frees.
    std::atomic<IOBuffer*> spare_{nullptr};
};

}  // namespace ZK_CORE::DTC
