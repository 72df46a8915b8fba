// Sparse target memory (see memory.h).
#include "memory.h"

#include <algorithm>
#include <cstring>

namespace dtcsim {

namespace {
// The part of [address, address + left) that lies in address's page.
std::uint32_t chunkIn(std::uint32_t address, std::uint32_t left, std::uint32_t pageSize) {
    // With 4096-byte pages, 10 bytes from address 4090 split into 6 and then 4. The result is at
    // least 1 while `left` is, so the copying loops advance.
    return std::min(left, pageSize - address % pageSize);
}
}  // namespace

bool SparseMemory::roomFor(std::uint32_t address, std::uint32_t length) const {
    std::size_t missing = 0;
    // Visits each touched page once, jumping to the next page boundary. The 64-bit counter lets a
    // range run past the top of the address space; the cast below wraps it back to page 0.
    for (std::uint64_t at = address; at < std::uint64_t{address} + length;
         at = (at / kPageSize + 1) * kPageSize) {
        if (!pages_.count(static_cast<std::uint32_t>(at) / kPageSize)) ++missing;
        // Pages that already exist cost nothing, so overwriting them works even when the limit is
        // reached.
        if (pages_.size() + missing > kMaxPages) return false;
    }
    return true;
}

bool SparseMemory::write(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length) {
    if (!roomFor(address, length)) return false;
    put(address, bytes, length);
    return true;
}

// Callers must have asked roomFor() first, as this makes pages without looking at the limit.
void SparseMemory::put(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length) {
    for (std::uint32_t done = 0; done < length;) {
        std::uint32_t at = address + done;
        std::uint32_t chunk = chunkIn(at, length - done, kPageSize);
        // A new page starts out zeroed, so its bytes outside the chunk read as zero.
        auto& page = pages_[at / kPageSize];
        std::memcpy(page.data() + at % kPageSize, bytes + done, chunk);
        done += chunk;
    }
}

// The value is laid down as little-endian words, the DTC's own order, from `address` on.
bool SparseMemory::fill(std::uint32_t address, std::uint32_t length, std::uint32_t value) {
    if (!roomFor(address, length)) return false;
    // The 4 spare bytes let a whole page be copied from an offset of up to 3.
    std::uint8_t pattern[kPageSize + 4];
    for (std::uint32_t i = 0; i < sizeof pattern; ++i)
        pattern[i] = static_cast<std::uint8_t>(value >> (8 * (i % 4)));
    for (std::uint32_t done = 0; done < length;) {
        std::uint32_t chunk = chunkIn(address + done, length - done, kPageSize);
        // The offset keeps the words in step across pages: filling 8 bytes at 4094 with 0x11223344
        // puts 44 33 in the first page, and the next begins with 22 11.
        put(address + done, pattern + done % 4, chunk);
        done += chunk;
    }
    return true;
}

std::vector<std::uint8_t> SparseMemory::read(std::uint32_t address, std::uint32_t length) const {
    std::vector<std::uint8_t> bytes(length, 0);
    for (std::uint32_t done = 0; done < length;) {
        std::uint32_t at = address + done;
        std::uint32_t chunk = chunkIn(at, length - done, kPageSize);
        // Looked up with find, as indexing would make the page; a missing one leaves its zeros in
        // the result.
        auto found = pages_.find(at / kPageSize);
        if (found != pages_.end())
            std::memcpy(bytes.data() + done, found->second.data() + at % kPageSize, chunk);
        done += chunk;
    }
    return bytes;
}

}  // namespace dtcsim
