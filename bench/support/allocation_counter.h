// Counts the heap allocations of the calling thread, for benchmarks that report allocations per
// operation. With glibc every malloc, calloc, realloc and aligned allocation of the process passes
// through the counter (operator new included: libstdc++ allocates with malloc); elsewhere the
// global operator new is replaced instead. Counts are kept per thread, so the peer threads of a
// benchmark do not blur its figures. Compile allocation_counter.cpp into the benchmark executable
// itself (not into a library), so that its definitions take the place of the C library's.
#pragma once

#include <cstdint>

namespace k2bench {

// Allocations made by the calling thread since it started.
std::uint64_t threadAllocations();
// True when the counter sees both a malloc and an operator new of this thread; a zero count
// means something only then.
bool allocationCounterWorks();

// Allocations of the calling thread between construction and perUnit().
class AllocationScope {
  public:
    AllocationScope() : start_(threadAllocations()) {}
    std::uint64_t count() const { return threadAllocations() - start_; }
    // Allocations per unit of work, for a benchmark counter; 0 for no units.
    double perUnit(std::uint64_t units) const {
        return units == 0 ? 0.0 : static_cast<double>(count()) / static_cast<double>(units);
    }

  private:
    std::uint64_t start_;
};

}  // namespace k2bench
