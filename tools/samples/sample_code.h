// Placeholder code words of the sample modules. Nothing runs them (the simulator only checks
// where the entry point and the service descriptor lie), but they have the shapes the
// relocation types expect: a 16-bit constant at bit 7 of a 32-bit word (the two halves of an
// address, relocation types 84 and 85) and plain 32-bit words. Little-endian target data.
#pragma once

#include <cstdint>
#include <vector>

namespace k2samples {

constexpr uint32_t kOpLoadLow = 0x2A;   // register = 16-bit constant
constexpr uint32_t kOpLoadHigh = 0x6A;  // upper half of register = 16-bit constant
constexpr uint32_t kOpCall = 0x10;      // call the address in a register
constexpr uint32_t kNopWord = 0x00000000;
constexpr uint32_t kReturnWord = 0x000C0362;

// A constant-load word: opcode in bits 0-6, the constant in bits 7-22, the register above.
constexpr uint32_t constantWord(uint32_t opcode, uint32_t reg, uint32_t constant) {
    return (opcode & 0x7F) | ((constant & 0xFFFF) << 7) | ((reg & 0x1F) << 23);
}

// A call through register `reg`.
constexpr uint32_t callWord(uint32_t reg) { return kOpCall | ((reg & 0x1F) << 23); }

}  // namespace k2samples
