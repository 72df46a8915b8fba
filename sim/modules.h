// The start of a module (procedure 7 of ecomconnection). The simulator runs no target code: a
// started module announces its service with a descriptor at its entry address, three 32-bit
// little-endian words (magic 0x4B325356, the address of the NUL-terminated service name of at
// most 64 bytes, the version). A valid descriptor whose bytes and name lie in memory allocated
// to that module exports the service under the next free id; anything else exports nothing
// (docs/simulator.md, "Modules and the service descriptor"). One thread.
#pragma once

#include <cstdint>
#include <string>

#include "dtc.h"

namespace dtcsim {

constexpr std::uint32_t kDescriptorMagic = 0x4B325356;
constexpr std::uint32_t kDescriptorSize = 12;
constexpr std::uint32_t kLongestServiceName = 64;  // with its NUL

// Starts the module whose entry is `address`: checks its descriptor, exports its service when
// it is valid, journals `start` (and `export`), and closes the module's allocations.
void startModule(Dtc& dtc, std::uint32_t connection, std::uint32_t address);

}  // namespace dtcsim
