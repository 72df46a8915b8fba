// Small byte helpers of the sample generator: little-endian words, fixed filler patterns, sizes
// rounded up, and writing a finished file. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k2samples {

// Appends `value` as 4 little-endian bytes.
void appendLe32(std::string& out, uint32_t value);
void appendLe32(std::vector<uint8_t>& out, uint32_t value);
// Appends `text` and its NUL, then zero bytes up to a multiple of 4.
void appendCString(std::vector<uint8_t>& out, const std::string& text);

// `size` bytes of a fixed pseudo-random pattern chosen by `seed` (the same on every build).
std::string patternBytes(uint32_t seed, uint32_t size);

// `value` rounded up to a multiple of `step` (a power of two).
constexpr uint32_t roundUp(uint32_t value, uint32_t step) {
    return (value + step - 1) & ~(step - 1);
}

// Writes `bytes` to `path`, replacing the file; false when it cannot be created, written or
// closed.
bool writeFile(const std::string& path, const std::string& bytes);

}  // namespace k2samples
