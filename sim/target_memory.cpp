// The DTC's target memory as a whole (see target_memory.h).
#include "target_memory.h"

#include <algorithm>
#include <iterator>

namespace dtcsim {

namespace {

// Hands out target addresses from fixed regions and records which addresses the loader has
// written. Each region only moves its next free address upward, and nothing but clear takes space
// back; closing a module merely empties its list of allocations. Loaded ranges are kept as merged
// half-open intervals, so a lookup needs to examine just one of them.
struct RegionSpec {
    const char* memoryClass;
    std::uint32_t base;
    std::uint32_t size;
};

// One region per memory class the loader asks for; the module records come with the empty
// class. Firmware images live below the lowest of them.
constexpr RegionSpec kRegions[] = {
    {"int_prog", 0x40000000u, 1u << 20},  {"int_data", 0x40100000u, 1u << 20},
    {"ext_prog", 0x80000000u, 16u << 20}, {"ext_data", 0x81000000u, 16u << 20},
    {"", 0x82000000u, 1u << 20},
};

}  // namespace

TargetMemory::TargetMemory() { clear(); }

void TargetMemory::clear() {
    bytes_ = SparseMemory();
    regions_.clear();
    for (const auto& spec : kRegions)
        regions_.push_back(Region{spec.memoryClass, {spec.base, spec.size}, spec.base});
    moduleAllocations_.clear();
    loaded_.clear();
}

Allocation TargetMemory::allocate(const std::string& memoryClass, std::int32_t size,
                                  std::int32_t alignment) {
    Region* region = nullptr;
    for (auto& candidate : regions_)
        if (memoryClass == candidate.memoryClass) region = &candidate;
    if (!region) return Allocation{2, 0, "unknown memory class \"" + memoryClass + "\""};
    // A negative alignment becomes a huge number here, but the check below rejects it before it is
    // used.
    const std::uint64_t align = alignment == 0 ? 1 : static_cast<std::uint64_t>(alignment);
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8 and is
    // refused.
    if (size < 1 || alignment < 0 || (align & (align - 1)) != 0)
        return Allocation{
            3, 0,
            "bad size " + std::to_string(size) + " or alignment " + std::to_string(alignment)};
    // Rounds up to the alignment: next 0x40000005 with alignment 8 gives 0x40000008. The sums are
    // 64-bit, so they cannot wrap.
    const std::uint64_t start = (region->next + align - 1) / align * align;
    const std::uint64_t end = start + static_cast<std::uint64_t>(size);
    if (end > std::uint64_t{region->range.address} + region->range.size)
        return Allocation{
            1, 0, "out of memory in " + memoryClass + " for " + std::to_string(size) + " bytes"};
    // Moved only after the fit check, so a failed request uses up no space.
    region->next = end;
    const auto address = static_cast<std::uint32_t>(start);
    moduleAllocations_.push_back(AddressRange{address, static_cast<std::uint32_t>(size)});
    return Allocation{0, address, {}};
}

void TargetMemory::noteLoaded(std::uint32_t address, std::uint32_t length) {
    if (length == 0) return;
    std::uint64_t start = address, end = std::uint64_t{address} + length;
    // Merge with every range it touches or overlaps.
    auto it = loaded_.upper_bound(start);
    // The range before may reach `start`: with 100-200 stored, noting 50 bytes at 200 steps back
    // and yields 100-250.
    if (it != loaded_.begin() && std::prev(it)->second >= start) --it;
    while (it != loaded_.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = loaded_.erase(it);
    }
    loaded_[start] = end;
}

bool TargetMemory::loaded(std::uint32_t address) const {
    auto it = loaded_.upper_bound(address);
    // Only the last range starting at or below `address` can hold it; the end is exclusive, so
    // 100-250 covers 249 but not 250.
    return it != loaded_.begin() && std::prev(it)->second > address;
}

}  // namespace dtcsim
