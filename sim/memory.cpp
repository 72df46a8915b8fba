// Sparse target memory (see memory.h).
#include "memory.h"

namespace dtcsim {

void SparseMemory::write(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint32_t at = address + i;
        auto found = pages_.find(at / kPageSize);
        if (found == pages_.end())
            found = pages_.emplace(at / kPageSize, decltype(found->second){}).first;
        found->second[at % kPageSize] = bytes[i];
    }
}

// The value is laid down as little-endian words, the DTC's own order, from `address` on.
void SparseMemory::fill(std::uint32_t address, std::uint32_t length, std::uint32_t value) {
    for (std::uint32_t i = 0; i < length; ++i) {
        auto byte = static_cast<std::uint8_t>(value >> (8 * (i % 4)));
        write(address + i, &byte, 1);
    }
}

std::vector<std::uint8_t> SparseMemory::read(std::uint32_t address, std::uint32_t length) const {
    std::vector<std::uint8_t> bytes(length, 0);
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint32_t at = address + i;
        auto found = pages_.find(at / kPageSize);
        if (found != pages_.end()) bytes[i] = found->second[at % kPageSize];
    }
    return bytes;
}

}  // namespace dtcsim
