// The FPGA placeholder images of the sample set. They hold no bitstream: an 8-byte magic
// ("K2FPGA" and two zero bytes), the image kind, the payload length n, n payload bytes and the
// CRC-32 of the payload (zlib's crc32), every number u32 little-endian, 20 + n bytes in all. The
// simulator checks this form when it programs an image (docs/samples.md).
#pragma once

#include <cstdint>
#include <string>

namespace k2samples {

enum class fpga_kind : uint32_t {
    custom = 0,        // any other image, such as one named by _fpgaImageName
    standard = 1,      // dtc_top.jbc
    legacy = 2,        // dtc_top_legacy.jbc
    professional = 3,  // kestrel2pro.xsvf
};

// The default payload length of a sample image.
constexpr uint32_t kFpgaPayloadSize = 4096;

// The image file of `kind` with a payload of `payloadSize` bytes; the payload is a fixed pattern
// of the kind, so every build writes the same bytes and the kinds differ.
std::string fpgaImage(fpga_kind kind, uint32_t payloadSize = kFpgaPayloadSize);

}  // namespace k2samples
