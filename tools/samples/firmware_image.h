// The controller firmware image "kestrel2.out": an absolute COFF2 file (relocation information
// stripped) with little-endian target data. `.text` holds the start routine (the entry point of
// the optional header) and the firmware functions that interface modules link against; `.data`
// begins with the 8-byte module list head "__DLModules", written as zeros; `.bss` has no raw data.
#pragma once

#include <cstdint>
#include <string>

namespace k2samples {

// Where the firmware lies in target memory.
constexpr uint32_t kFirmwareTextAddress = 0x00010000;

// The firmware file; its code section grows so that the file is at least `minimumSize` bytes
// (at most 3 more). 0 gives the natural size.
std::string firmwareImage(uint32_t minimumSize = 0);

}  // namespace k2samples
