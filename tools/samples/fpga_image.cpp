// The FPGA placeholder images (see fpga_image.h).
#include "fpga_image.h"

#include <zlib.h>

#include "sample_bytes.h"

namespace k2samples {

std::string fpgaImage(fpga_kind kind, uint32_t payloadSize) {
    std::string payload = patternBytes(0x4650u + uint32_t(kind), payloadSize);
    std::string out("K2FPGA\0\0", 8);
    appendLe32(out, uint32_t(kind));
    appendLe32(out, payloadSize);
    out += payload;
    // zlib's crc32 takes at most a uInt at a time; the payload length fits one.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(payload.data()),
                            uInt(payload.size()));
    appendLe32(out, uint32_t(crc));
    return out;
}

}  // namespace k2samples
