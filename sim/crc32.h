// CRC-32 with the IEEE 802.3 polynomial (the one zlib, gzip and PNG use: reflected 0xEDB88320,
// initial value and final mask 0xFFFFFFFF). The DTC answers it as the checksum of a staged file.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dtcsim {

// Continues a CRC-32 over `length` more bytes; start with crc32Update(0, ...).
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length);

}  // namespace dtcsim
