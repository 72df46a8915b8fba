// Where the composite codecs get memory for decoded data. It is malloc unless a test puts a
// failing allocator in its place to reach the "out of memory" paths; whatever it answers is
// released with free. Set it before any stream is in use; it is not guarded for concurrent change.
#pragma once

#include <cstddef>

namespace ZK_CORE::DTC {

using XdrAllocator = void* (*)(std::size_t size);

// Replaces the allocator (null restores malloc) and answers the one it replaces.
XdrAllocator xdr_set_allocator(XdrAllocator allocator);

// Allocates `size` bytes (at least one, so that an empty block is not mistaken for a failure);
// null on failure.
void* xdr_allocate(std::size_t size);

}  // namespace ZK_CORE::DTC
