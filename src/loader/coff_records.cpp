// Decoders of the on-disk COFF records (see coff_records.h).
#include "loader/coff_records.h"

#include <cstring>

namespace ZK_CORE::DTC::coff {

// Translates between raw COFF records and host structures, field by field at fixed offsets, so
// neither structure padding nor host order matters. The decoders check no lengths: coff_reader
// first obtains a whole record through bytesAt, then passes the byte order that it detected with
// the help of hostOrder. Here 22 bytes must be readable, even for COFF0.
file_header decodeFileHeader(const uint8_t* b, byte_order o) {
    file_header h;
    h.version = load16(b, o);
    h.sectionCount = load16(b + 2, o);
    h.timeStamp = load32(b + 4, o);
    h.symbolOffset = load32(b + 8, o);
    h.symbolCount = load32(b + 12, o);
    h.optionalHeaderSize = load16(b + 16, o);
    h.flags = load16(b + 18, o);
    h.targetId = load16(b + 20, o);
    return h;
}

optional_header decodeOptionalHeader(const uint8_t* b, byte_order o) {
    optional_header h;
    h.magic = load16(b, o);
    h.version = load16(b + 2, o);
    h.textSize = load32(b + 4, o);
    h.dataSize = load32(b + 8, o);
    h.bssSize = load32(b + 12, o);
    h.entryPoint = load32(b + 16, o);
    h.textStart = load32(b + 20, o);
    h.dataStart = load32(b + 24, o);
    return h;
}

section_header decodeSectionHeader(const uint8_t* b, format f, byte_order o) {
    section_header h;
    // A name of 8 characters fills the field without a terminating zero, so h.name must not be
    // used as a C string.
    std::memcpy(h.name, b, kInlineNameSize);
    h.paddr = load32(b + 8, o);
    h.vaddr = load32(b + 12, o);
    h.size = load32(b + 16, o);
    h.dataOffset = load32(b + 20, o);
    h.relocationOffset = load32(b + 24, o);
    h.lineOffset = load32(b + 28, o);
    if (f == format::coff2) {
        h.relocationCount = load32(b + 32, o);
        h.lineCount = load32(b + 36, o);
        h.flags = load32(b + 40, o);
        h.reserved = load16(b + 44, o);
        h.page = load16(b + 46, o);
    } else {
        // The older layout has 16-bit counts and flags; widening them lets later code handle one
        // structure for every format.
        h.relocationCount = load16(b + 32, o);
        h.lineCount = load16(b + 34, o);
        h.flags = load16(b + 36, o);
        h.reserved = 0;  // the COFF0/COFF1 reserved byte is not carried over
        h.page = b[39];
    }
    return h;
}

symbol_entry decodeSymbol(const uint8_t* b, byte_order o) {
    symbol_entry s;
    std::memcpy(s.name, b, kInlineNameSize);
    s.value = load32(b + 8, o);
    // Section numbers are signed: 0xFFFF becomes -1, which COFF uses for absolute symbols.
    s.section = static_cast<int16_t>(load16(b + 12, o));
    s.type = load16(b + 14, o);
    s.storageClass = b[16];
    s.auxCount = b[17];
    return s;
}

// The buffer must hold relocationSize(f) bytes: 10 for COFF0, whose symbol index has 16 bits,
// otherwise 12.
void encodeRelocation(const relocation_entry& r, uint8_t* b, format f, byte_order o) {
    store32(b, r.address, o);
    if (f == format::coff0) {
        store16(b + 4, static_cast<uint16_t>(r.symbolIndex), o);
        store16(b + 6, r.extra, o);
        store16(b + 8, r.type, o);
    } else {
        store32(b + 4, static_cast<uint32_t>(r.symbolIndex), o);
        store16(b + 8, r.extra, o);
        store16(b + 10, r.type, o);
    }
}

byte_order hostOrder() {
    const uint16_t probe = 1;
    uint8_t first;
    // The lowest address holds 1 only on a little-endian host.
    std::memcpy(&first, &probe, 1);
    return first == 1 ? byte_order::little : byte_order::big;
}

}  // namespace ZK_CORE::DTC::coff
