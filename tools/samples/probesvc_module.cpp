// The scan-interface module (see probesvc_module.h).
#include "probesvc_module.h"

#include <vector>

#include "coff_writer/coff_writer.h"
#include "sample_bytes.h"
#include "sample_code.h"
#include "sized_file.h"

namespace k2samples {
namespace {

using k2coff::coff_writer;

constexpr uint32_t kTimeStamp = 0x65920100;
constexpr uint16_t kAbsolute32 = 17;  // 32-bit word += symbol address
constexpr uint16_t kLowHalf = 84;     // 16 bits at bit 7 += symbol address
constexpr uint16_t kHighHalf = 85;    // 16 bits at bit 7 = upper half of (field:extra + address)

// Symbol indexes, in the order module() adds them.
enum symbol_index : int32_t {
    kTextSymbol,
    kDataSymbol,
    kBssSymbol,
    kPrintf,
    kRegisterService,
    kScanShift,
};

// .data: the descriptor, the firmware function table and the buffer pointer.
constexpr uint32_t kDescriptorOffset = 0;
constexpr uint32_t kImportsOffset = 16;
constexpr uint32_t kBufferPointerOffset = 28;
// .bss: the service state and the scan buffer of 32 IDCODEs.
constexpr uint32_t kStateOffset = 0;
constexpr uint32_t kTagOffset = 0x20;
constexpr uint32_t kBufferOffset = 0x40;
constexpr uint32_t kBssSize = 0x100;

struct text_section {
    std::vector<uint8_t> bytes;
    // Relocation entries: address, symbol index, type, extra word.
    struct entry {
        uint32_t address;
        int32_t symbol;
        uint16_t type;
        uint16_t extra;
    };
    std::vector<entry> relocations;
    uint32_t here() const { return uint32_t(bytes.size()); }
    void word(uint32_t w) { appendLe32(bytes, w); }
    // Loads the address of `symbol` + `offset` into `reg` in two halves.
    void loadAddress(uint32_t reg, int32_t symbol, uint32_t offset = 0) {
        relocations.push_back({here(), symbol, kLowHalf, 0});
        word(constantWord(kOpLoadLow, reg, offset & 0xFFFF));
        relocations.push_back({here(), symbol, kHighHalf, uint16_t(offset & 0xFFFF)});
        word(constantWord(kOpLoadHigh, reg, offset >> 16));
    }
};

// The three functions and the service name; answers the offsets of the constructor, the scan
// function and the name.
struct text_layout {
    uint32_t constructor, scanChain, name;
};

text_layout writeText(text_section& t, uint32_t padding) {
    text_layout at{};
    at.constructor = t.here();  // registers the service with the firmware
    t.loadAddress(4, kDataSymbol, kDescriptorOffset);
    t.loadAddress(5, kRegisterService);
    t.word(callWord(5));
    t.word(kReturnWord);
    at.scanChain = t.here();  // shifts the chain into the scan buffer
    t.loadAddress(4, kBssSymbol, kBufferOffset);
    t.loadAddress(5, kScanShift);
    t.word(callWord(5));
    t.loadAddress(5, kPrintf);
    t.word(callWord(5));
    t.word(kReturnWord);
    at.name = t.here();
    appendCString(t.bytes, "probesvc");
    t.bytes.resize(t.bytes.size() + padding, 0);  // zero words: no-ops
    return at;
}

std::vector<uint8_t> dataBytes(uint32_t nameOffset) {
    std::vector<uint8_t> d;
    appendLe32(d, kServiceMagic);
    appendLe32(d, nameOffset);  // relocated against .text
    appendLe32(d, 0);           // version
    appendLe32(d, 0);
    for (int i = 0; i < 3; ++i) appendLe32(d, 0);  // firmware functions, relocated
    appendLe32(d, kBufferOffset);                  // a .bss offset until .cinit adds the .bss base
    return d;
}

// The .cinit records: the service state, a tag text (5 bytes, so filler follows up to the
// next multiple of 8), the pointer patch of the buffer pointer, and the end.
std::vector<uint8_t> cinitBytes(std::vector<uint32_t>& relocatedWords) {
    std::vector<uint8_t> c;
    appendLe32(c, 8);
    relocatedWords.push_back(uint32_t(c.size()));
    appendLe32(c, kStateOffset);  // in .bss
    appendLe32(c, 1);             // state: ready
    appendLe32(c, 32);            // the longest chain the buffer holds
    appendLe32(c, 5);
    relocatedWords.push_back(uint32_t(c.size()));
    appendLe32(c, kTagOffset);
    for (char ch : std::string("scan\0", 5)) c.push_back(uint8_t(ch));
    c.insert(c.end(), 3, 0xEE);           // filler, skipped
    appendLe32(c, uint32_t(-4));          // one pointer to patch
    appendLe32(c, kBufferPointerOffset);  // in .data
    appendLe32(c, 0);                     // end of the records
    return c;
}

coff_writer moduleWriter(uint32_t padding) {
    text_section text;
    const text_layout at = writeText(text, padding);
    std::vector<uint32_t> cinitBssWords;
    const std::vector<uint8_t> cinit = cinitBytes(cinitBssWords);
    std::vector<uint8_t> pinit;
    appendLe32(pinit, at.constructor);

    coff_writer m(2);
    m.timeStamp(kTimeStamp + padding / 4);
    const int textSection = m.section(".text", k2coff::kText | k2coff::alignFlag(5), text.bytes);
    const int dataSection =
        m.section(".data", k2coff::kData | k2coff::alignFlag(3), dataBytes(at.name));
    const int bssSection = m.emptySection(".bss", k2coff::kBss | k2coff::alignFlag(3), kBssSize);
    const int cinitSection = m.section(".cinit", k2coff::kCopy, cinit);
    const int pinitSection = m.section(".pinit", k2coff::kData | k2coff::alignFlag(2), pinit);

    for (const auto& r : text.relocations)
        m.relocation(textSection, r.address, r.symbol, r.type, r.extra);
    m.relocation(dataSection, kDescriptorOffset + 4, kTextSymbol, kAbsolute32);
    for (int32_t i = 0; i < 3; ++i)
        m.relocation(dataSection, kImportsOffset + 4 * uint32_t(i), kPrintf + i, kAbsolute32);
    m.relocation(cinitSection, cinitBssWords[0], kBssSymbol, kAbsolute32);
    m.relocation(cinitSection, cinitBssWords[1], kBssSymbol, kAbsolute32);
    m.relocation(cinitSection, uint32_t(cinit.size()) - 8, kDataSymbol, kAbsolute32);
    m.relocation(pinitSection, 0, kTextSymbol, kAbsolute32);

    // Section symbols first (the relocations name them by index), then the firmware's functions.
    m.symbol(".text", 0, int16_t(textSection), k2coff::kClassStatic);
    m.symbol(".data", 0, int16_t(dataSection), k2coff::kClassStatic);
    // The loader takes the .bss base (pointer patches) from a global ".bss".
    m.symbol(".bss", 0, int16_t(bssSection), k2coff::kClassExternal);
    m.symbol("_dtc_printf", 0, 0, k2coff::kClassExternal);
    m.symbol("_dtc_register_service", 0, 0, k2coff::kClassExternal);
    m.symbol("_scan_shift", 0, 0, k2coff::kClassExternal);
    m.symbol("$$DLL_Start$$", kDescriptorOffset, int16_t(dataSection), k2coff::kClassExternal);
    m.symbol("_probesvc_scan_chain", at.scanChain, int16_t(textSection), k2coff::kClassExternal);
    m.symbol("_probesvc_state", kStateOffset, int16_t(bssSection), k2coff::kClassExternal);
    m.symbol("_probesvc_init", at.constructor, int16_t(textSection), k2coff::kClassStatic);
    return m;
}

}  // namespace

std::string probesvcModule(uint32_t minimumSize) { return sizedFile(moduleWriter, minimumSize); }

}  // namespace k2samples
