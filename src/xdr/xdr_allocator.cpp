// The allocator seam of the composite codecs (see xdr_allocator.h).
#include "xdr/xdr_allocator.h"

#include <cstdlib>

namespace ZK_CORE::DTC {

namespace {
void* systemAllocate(std::size_t size) { return std::malloc(size); }
XdrAllocator currentAllocator = systemAllocate;
}  // namespace

XdrAllocator xdr_set_allocator(XdrAllocator allocator) {
    XdrAllocator previous = currentAllocator;
    currentAllocator = allocator ? allocator : systemAllocate;
    return previous;
}

void* xdr_allocate(std::size_t size) { return currentAllocator(size != 0 ? size : 1); }

}  // namespace ZK_CORE::DTC
