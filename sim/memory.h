// The DTC's target memory bytes as the simulator keeps them: sparse 4 KiB pages made on first
// write, reading as zero where nothing was written. Addresses wrap at 32 bits. At most kMaxPages
// pages are ever made, so a host that writes all over the address space cannot exhaust the
// simulator's own memory: a write or fill that would need more is refused whole. Used by the
// firmware loader operations and the memory procedures of the ecomconnection service; one
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace dtcsim {

class SparseMemory {
  public:
    // 256 MiB of pages, far more than the regions and a firmware image take.
    static constexpr std::size_t kMaxPages = 65536;

    // False, writing nothing, when the bytes would need pages beyond kMaxPages.
    bool write(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length);
    // The value as little-endian words from `address` on; false as write.
    bool fill(std::uint32_t address, std::uint32_t length, std::uint32_t value);
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length) const;

  private:
    static constexpr std::uint32_t kPageSize = 4096;
    // True when the pages of [address, address + length) fit within kMaxPages.
    bool roomFor(std::uint32_t address, std::uint32_t length) const;
    void put(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length);
    std::map<std::uint32_t, std::array<std::uint8_t, kPageSize>> pages_;
};

}  // namespace dtcsim
