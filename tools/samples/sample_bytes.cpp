// Byte helpers of the sample generator (see sample_bytes.h).
#include "sample_bytes.h"

#include <filesystem>
#include <fstream>

namespace k2samples {

// Shifts the value instead of copying its memory, so the host's byte order does not matter:
// 0x4B325356 becomes 56 53 32 4B.
void appendLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(value >> (8 * i))));
}

void appendLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The filler depends on the length of the whole vector, not of the text: "probesvc" takes 12 bytes
// when `out` was already a multiple of 4.
void appendCString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    while (out.size() % 4 != 0) out.push_back(0);
}

std::string patternBytes(uint32_t seed, uint32_t size) {
    std::string out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32. The top byte is used because the low bits of such
        // a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;  // a plain linear congruential step
        out.push_back(char(uint8_t(state >> 24)));
    }
    return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    // Written under a temporary name and renamed when whole, so no half-written file is left.
    const std::string temporary = path + ".partial";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    std::error_code failed;
    if (!out.fail()) std::filesystem::rename(temporary, path, failed);
    if (out.fail() || failed) {
        std::filesystem::remove(temporary, failed);
        return false;
    }
    return true;
}

}  // namespace k2samples
