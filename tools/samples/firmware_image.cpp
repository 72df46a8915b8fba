// The controller firmware image (see firmware_image.h).
#include "firmware_image.h"

#include <vector>

#include "coff_writer/coff_writer.h"
#include "sample_bytes.h"
#include "sample_code.h"
#include "sized_file.h"

namespace k2samples {
namespace {

using k2coff::coff_writer;

// The firmware's global functions, in .text order; the first is the start routine.
const char* const kFunctions[] = {"_c_int00", "_dtc_printf", "_dtc_register_service", "_dtc_malloc",
                                  "_scan_shift"};
// Must be at least 4, for the two loads, the call and the return in functionCode(). The symbol
// addresses below assume that each function takes exactly this many words.
constexpr uint32_t kFunctionWords = 8;
constexpr uint32_t kBssSize = 0x1000;
constexpr uint32_t kTimeStamp = 0x65920080;  // fixed, so that every build writes the same file

// Gives 8 words: two loads, four no-ops (i = 2 to 5), the call and the return. The constant 0x100
// * index makes the bodies differ.
std::vector<uint8_t> functionCode(uint32_t index) {
    std::vector<uint8_t> code;
    appendLe32(code, constantWord(kOpLoadLow, 4, 0x100 * index));
    appendLe32(code, constantWord(kOpLoadHigh, 4, 0));
    for (uint32_t i = 2; i + 2 < kFunctionWords; ++i) appendLe32(code, kNopWord);
    appendLe32(code, callWord(4));
    appendLe32(code, kReturnWord);
    return code;
}

coff_writer firmwareWriter(uint32_t padding) {
    std::vector<uint8_t> text;
    for (uint32_t i = 0; i < sizeof kFunctions / sizeof *kFunctions; ++i) {
        const std::vector<uint8_t> code = functionCode(i);
        text.insert(text.end(), code.begin(), code.end());
    }
    // The padding follows the last function, so no function symbol moves. sizedFile() passes a
    // multiple of 4, which keeps .text in whole words.
    text.resize(text.size() + padding, 0);  // zero words: no-ops

    std::vector<uint8_t> data(8, 0);  // __DLModules: first record 0, size 0
    appendCString(data, "KESTREL2 sample firmware 1.0");
    // Follows the padded .text, so growing the code can never make the sections overlap. Unpadded,
    // .text is 5 * 32 = 0xA0 bytes and ends at 0x100A0, so .data goes to 0x11000; its 40 bytes end
    // at 0x11028, so .bss goes to 0x11100.
    const uint32_t dataAddress = roundUp(kFirmwareTextAddress + uint32_t(text.size()), 0x1000);
    const uint32_t bssAddress = roundUp(dataAddress + uint32_t(data.size()), 0x100);

    coff_writer fw(2);
    fw.absolute()
        .timeStamp(kTimeStamp)
        .optionalHeader(kFirmwareTextAddress, kFirmwareTextAddress, dataAddress);
    const int textSection =
        fw.section(".text", k2coff::kText | k2coff::alignFlag(5), text, kFirmwareTextAddress);
    const int dataSection =
        fw.section(".data", k2coff::kData | k2coff::alignFlag(3), data, dataAddress);
    const int bssSection =
        fw.emptySection(".bss", k2coff::kBss | k2coff::alignFlag(3), kBssSize, bssAddress);
    fw.symbol(".text", kFirmwareTextAddress, int16_t(textSection), k2coff::kClassStatic);
    fw.symbol(".data", dataAddress, int16_t(dataSection), k2coff::kClassStatic);
    fw.symbol(".bss", bssAddress, int16_t(bssSection), k2coff::kClassStatic);
    // Function i starts 32 * i bytes into .text, in the order of the loop that built it:
    // _dtc_malloc, index 3, is at 0x10060.
    for (uint32_t i = 0; i < sizeof kFunctions / sizeof *kFunctions; ++i)
        fw.symbol(kFunctions[i], kFirmwareTextAddress + 4 * kFunctionWords * i,
                  int16_t(textSection), k2coff::kClassExternal);
    fw.symbol("__DLModules", dataAddress, int16_t(dataSection), k2coff::kClassExternal);
    // The version text starts right after the 8-byte list head.
    fw.symbol("_dtc_version", dataAddress + 8, int16_t(dataSection), k2coff::kClassExternal);
    return fw;
}

}  // namespace

std::string firmwareImage(uint32_t minimumSize) { return sizedFile(firmwareWriter, minimumSize); }

}  // namespace k2samples
