/*
 * Builds the firmware and FPGA images in memory as byte strings, so tests can write them to files
 * and compare copies byte for byte. The same arguments give the same bytes.
 */
#include "frontend/test_images.h"

#include <zlib.h>

#include "support/coff_builder.h"

namespace k2test {

// The four code words fill 0x1000 to 0x100F, so the entry point and both functions lie inside
// them. __DLModules lies on the zeroed data.
std::string firmwareImage() {
    coff_builder fw(2);
    fw.absolute();
    fw.optionalHeader(0x1000, 0x1000, 0x8000);
    fw.section(".text", kText, le32({0x11111111, 0x22222222, 0x33333333, 0x44444444}), 0x1000);
    fw.section(".data", kData, le32({0, 0}), 0x8000);
    fw.symbol("__DLModules", 0x8000, 2, kClassExternal);
    fw.symbol("_dtc_printf", 0x1004, 1, kClassExternal);
    fw.symbol("_dtc_register_service", 0x1008, 1, kClassExternal);
    return fw.bytes();
}

std::string fpgaImage(uint32_t kind, const std::string& payload) {
    auto word = [](uint32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const uint32_t crc = static_cast<uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
    // The explicit length 8 keeps the two zero bytes, at which a plain literal would end.
    return std::string("K2FPGA\0\0", 8) + word(kind) + word(static_cast<uint32_t>(payload.size())) +
           payload + word(crc);
}

}  // namespace k2test
