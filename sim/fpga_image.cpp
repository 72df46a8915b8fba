// The FPGA placeholder format (see fpga_image.h).
#include "fpga_image.h"

#include <cstring>

#include <zlib.h>

namespace dtcsim {

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kTrailerSize = 4;
constexpr char kMagic[8] = {'K', '2', 'F', 'P', 'G', 'A', 0, 0};

// The top byte is widened before its shift because a byte of 0x80 or more would otherwise reach
// the sign bit of an int. Bytes 10 01 00 00 (hex) give 0x110, or 272.
std::uint32_t littleWord(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool readFpgaImage(const std::vector<std::uint8_t>& bytes, FpgaImage& image) {
    // The size comes first so that the magic and both header words can be read within the buffer;
    // 20 bytes is an image with an empty payload.
    if (bytes.size() < kHeaderSize + kTrailerSize ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const std::uint32_t kind = littleWord(bytes.data() + 8);
    const std::uint32_t payload = littleWord(bytes.data() + 12);
    if (kind > static_cast<std::uint32_t>(FpgaImageKind::professional) ||
        bytes.size() != kHeaderSize + std::uint64_t{payload} + kTrailerSize)
        return false;
    // The inner call yields zlib's starting value. The exact size check above keeps both the
    // payload and the trailer inside the buffer.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(::crc32(0, nullptr, 0), bytes.data() + kHeaderSize, static_cast<uInt>(payload)));
    if (crc != littleWord(bytes.data() + kHeaderSize + payload)) return false;
    image = FpgaImage{kind, payload};
    return true;
}

}  // namespace dtcsim
