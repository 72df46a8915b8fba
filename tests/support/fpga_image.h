// FPGA placeholder images for tests, written by hand from the format the simulator checks:
// "K2FPGA", two zero bytes, the kind and the payload length (u32 little-endian), the payload,
// and the payload's CRC-32 (u32 little-endian). The CRC is computed here bit by bit, apart from
// the simulator's zlib, so a test checks one against the other.
#pragma once

#include <cstdint>
#include <string>

namespace k2test {

inline std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// An image of `kind` (0 custom, 1 dtc_top.jbc, 2 dtc_top_legacy.jbc, 3 kestrel2pro.xsvf).
inline std::string fpgaImage(std::uint32_t kind, const std::string& payload) {
    auto word = [](std::uint32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    return std::string("K2FPGA\0\0", 8) + word(kind) +
           word(static_cast<std::uint32_t>(payload.size())) + payload + word(crc32Of(payload));
}

}  // namespace k2test
