// Number texts of the kestrel2 tool: 32-bit addresses given on the command line (decimal or
// 0x-prefixed hexadecimal) and the 0x%08X form every listing prints. Pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel2_tool {

// Parses a 32-bit value; false for anything else (sign, junk, out of range).
bool parseAddress(const std::string& text, uint32_t& value);
// "0x" followed by `digits` upper-case hexadecimal digits.
std::string hex(uint64_t value, int digits = 8);

}  // namespace kestrel2_tool
