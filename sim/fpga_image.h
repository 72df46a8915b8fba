// Our FPGA placeholder images, as procedure 11 checks them before it "programs" one: bytes 0-7
// "K2FPGA" and two zero bytes; 8-11 the image kind, 12-15 the payload length n (both u32
// little-endian); the n payload bytes; then the CRC-32 of the payload (zlib's), u32
// little-endian. The file is exactly 20 + n bytes. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

namespace dtcsim {

// Image kinds: a custom image, and the images the host chooses by board.
enum class FpgaImageKind : std::uint32_t { custom = 0, standard = 1, legacy = 2, professional = 3 };

struct FpgaImage {
    std::uint32_t kind = 0;
    std::uint32_t payload = 0;  // payload bytes
};

// True with `image` filled when `bytes` is a whole, intact image of a known kind.
bool readFpgaImage(const std::vector<std::uint8_t>& bytes, FpgaImage& image);

}  // namespace dtcsim
