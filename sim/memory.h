// The DTC's target memory as the simulator keeps it: sparse 4 KiB pages made on first write,
// reading as zero where nothing was written. Addresses wrap at 32 bits. Used by the firmware
// loader operations (and the memory procedures of the ecomconnection service); one thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace dtcsim {

class SparseMemory {
  public:
    void write(std::uint32_t address, const std::uint8_t* bytes, std::uint32_t length);
    void fill(std::uint32_t address, std::uint32_t length, std::uint32_t value);
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length) const;

  private:
    static constexpr std::uint32_t kPageSize = 4096;
    std::map<std::uint32_t, std::array<std::uint8_t, kPageSize>> pages_;
};

}  // namespace dtcsim
