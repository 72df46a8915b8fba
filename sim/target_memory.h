// The DTC's target memory as a whole: the sparse bytes, the regions that procedure 3 allocates
// from (one per memory class), what the firmware loader wrote (a firmware start must land
// there), and the allocations of the module being loaded (those since the previous module
// start). Lives in the Dtc across host processes; a restart of the DTC clears it. One thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "memory.h"

namespace dtcsim {

// A half-open range of target addresses.
struct AddressRange {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    // True when [first, first + length) lies inside this range.
    bool holds(std::uint32_t first, std::uint64_t length) const {
        return first >= address && first - address + length <= size;
    }
};

// Procedure 3's answer: status 0 with the address, or a failure status with the reason.
struct Allocation {
    std::int16_t status = 0;  // 0 done, 1 out of memory, 2 unknown class, 3 bad size or alignment
    std::uint32_t address = 0;
    std::string reason;
};

class TargetMemory {
  public:
    TargetMemory();

    SparseMemory& bytes() { return bytes_; }
    const SparseMemory& bytes() const { return bytes_; }

    // Allocates `size` bytes aligned to `alignment` (0 counts as 1) from the region of
    // `memoryClass`, and counts them to the module being loaded.
    Allocation allocate(const std::string& memoryClass, std::int32_t size, std::int32_t alignment);
    // The allocations of the module being loaded, in order.
    const std::vector<AddressRange>& moduleAllocations() const { return moduleAllocations_; }
    // A module was started: its allocations are closed, the next ones belong to the next one.
    void closeModule() { moduleAllocations_.clear(); }

    // Notes bytes the firmware loader wrote or filled, and asks whether it wrote `address`.
    void noteLoaded(std::uint32_t address, std::uint32_t length);
    bool loaded(std::uint32_t address) const;

    // Everything back to an empty memory, as after power-up.
    void clear();

  private:
    struct Region {
        const char* memoryClass;
        AddressRange range;
        std::uint64_t next;  // the first address not handed out yet
    };
    SparseMemory bytes_;
    std::vector<Region> regions_;
    std::vector<AddressRange> moduleAllocations_;
    std::map<std::uint64_t, std::uint64_t> loaded_;  // start -> end, merged, not touching
};

}  // namespace dtcsim
