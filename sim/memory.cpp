// Sparse target memory (see memory.h).
#include "memory.h"

#include <algorithm>
#include <cstring>

namespace dtcsim {

namespace {
// The part of [address, address + left) that lies in address's page.
std::uint32_t chunkIn(std::uint32_t address, std::uint32_t left, std::uint32_t pageSize) {
    return std::min(left, pageSize - address % pageSize);
}
}  // namespace

void SparseMemory::write(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length) {
    for (std::uint32_t done = 0; done < length;) {
        std::uint32_t at = address + done;
        std::uint32_t chunk = chunkIn(at, length - done, kPageSize);
        auto& page = pages_[at / kPageSize];
        std::memcpy(page.data() + at % kPageSize, bytes + done, chunk);
        done += chunk;
    }
}

// The value is laid down as little-endian words, the DTC's own order, from `address` on.
void SparseMemory::fill(std::uint32_t address, std::uint32_t length, std::uint32_t value) {
    std::uint8_t pattern[kPageSize + 4];
    for (std::uint32_t i = 0; i < sizeof pattern; ++i)
        pattern[i] = static_cast<std::uint8_t>(value >> (8 * (i % 4)));
    for (std::uint32_t done = 0; done < length;) {
        std::uint32_t chunk = chunkIn(address + done, length - done, kPageSize);
        write(address + done, pattern + done % 4, chunk);
        done += chunk;
    }
}

std::vector<std::uint8_t> SparseMemory::read(std::uint32_t address, std::uint32_t length) const {
    std::vector<std::uint8_t> bytes(length, 0);
    for (std::uint32_t done = 0; done < length;) {
        std::uint32_t at = address + done;
        std::uint32_t chunk = chunkIn(at, length - done, kPageSize);
        auto found = pages_.find(at / kPageSize);
        if (found != pages_.end())
            std::memcpy(bytes.data() + done, found->second.data() + at % kPageSize, chunk);
        done += chunk;
    }
    return bytes;
}

}  // namespace dtcsim
