// Firmware packages for the configuration tests: gzip-compressed ustar archives written in a few
// lines, and the zlib CRC-32 that the DTC's checksum must match.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace k2test {

// A gzip tar archive of regular files (name, contents), in order.
std::string makePackage(const std::vector<std::pair<std::string, std::string>>& files);

// zlib's CRC-32 of `bytes`.
std::uint32_t zlibCrc32(const std::string& bytes);

// `size` bytes that differ from offset to offset, so a misplaced chunk shows.
std::string patternBytes(std::size_t size);

}  // namespace k2test
