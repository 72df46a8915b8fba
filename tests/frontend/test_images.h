// Files that the driver takes from its module directory, written by the tests: a controller
// firmware image and FPGA images.
#pragma once

#include <cstdint>
#include <string>

namespace k2test {

// A firmware image as the DTC takes it: absolute, with an entry point in its code, the module
// list head "__DLModules" and a few global functions.
std::string firmwareImage();
// An FPGA image of the placeholder format: "K2FPGA" and two zero bytes, the kind, the payload's
// length, the payload and its CRC-32 (words little-endian).
std::string fpgaImage(uint32_t kind, const std::string& payload);

}  // namespace k2test
