// The allocation counter (see allocation_counter.h). On glibc the C allocation functions are
// defined here and forward to glibc's own entry points, which glibc documents as the way to
// interpose its allocator; the counter is a thread-local word of the executable (static TLS, so
// reading it never allocates).
#include "support/allocation_counter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
thread_local std::uint64_t allocations = 0;
}  // namespace

namespace k2bench {

std::uint64_t threadAllocations() { return allocations; }

bool allocationCounterWorks() {
    // Through volatile pointers, so that the compiler cannot drop the pairs.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    const std::uint64_t before = allocations;
    release(allocate(16));
    const std::uint64_t afterMalloc = allocations;
    int* volatile made = new int(1);
    delete made;
    return afterMalloc > before && allocations > afterMalloc;
}

}  // namespace k2bench

#if defined(__GLIBC__)

// glibc declares these functions as not throwing; the definitions say so too.
extern "C" {

void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;

void* malloc(std::size_t size) noexcept {
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    ++allocations;
    return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    ++allocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    ++allocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0)
        return EINVAL;
    ++allocations;
    void* made = __libc_memalign(alignment, size);
    if (!made) return ENOMEM;
    *block = made;
    return 0;
}

void free(void* block) noexcept { __libc_free(block); }

}  // extern "C"

#else

#include <new>

void* operator new(std::size_t size) {
    ++allocations;
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

#endif
