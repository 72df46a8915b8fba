// Decoders of the on-disk COFF records (see coff_records.h).
#include "loader/coff_records.h"

#include <cstring>

namespace ZK_CORE::DTC::coff {

file_header decodeFileHeader(const uint8_t* b, byte_order o) {
    namespace f = file_header_fields;
    file_header h;
    h.version = static_cast<uint16_t>(loadField(b, f::version, o));
    h.sectionCount = static_cast<uint16_t>(loadField(b, f::sectionCount, o));
    h.timeStamp = loadField(b, f::timeStamp, o);
    h.symbolOffset = loadField(b, f::symbolOffset, o);
    h.symbolCount = loadField(b, f::symbolCount, o);
    h.optionalHeaderSize = static_cast<uint16_t>(loadField(b, f::optionalHeaderSize, o));
    h.flags = static_cast<uint16_t>(loadField(b, f::flags, o));
    h.targetId = static_cast<uint16_t>(loadField(b, f::targetId, o));
    return h;
}

optional_header decodeOptionalHeader(const uint8_t* b, byte_order o) {
    namespace f = optional_header_fields;
    optional_header h;
    h.magic = static_cast<uint16_t>(loadField(b, f::magic, o));
    h.version = static_cast<uint16_t>(loadField(b, f::version, o));
    h.textSize = loadField(b, f::textSize, o);
    h.dataSize = loadField(b, f::dataSize, o);
    h.bssSize = loadField(b, f::bssSize, o);
    h.entryPoint = loadField(b, f::entryPoint, o);
    h.textStart = loadField(b, f::textStart, o);
    h.dataStart = loadField(b, f::dataStart, o);
    return h;
}

section_header decodeSectionHeader(const uint8_t* b, format f, byte_order o) {
    const section_header_layout& l = sectionHeaderLayout(f);
    section_header h;
    std::memcpy(h.name, b + l.name.offset, kInlineNameSize);
    h.paddr = loadField(b, l.paddr, o);
    h.vaddr = loadField(b, l.vaddr, o);
    h.size = loadField(b, l.size, o);
    h.dataOffset = loadField(b, l.dataOffset, o);
    h.relocationOffset = loadField(b, l.relocationOffset, o);
    h.lineOffset = loadField(b, l.lineOffset, o);
    h.relocationCount = loadField(b, l.relocationCount, o);
    h.lineCount = loadField(b, l.lineCount, o);
    h.flags = loadField(b, l.flags, o);
    // The COFF0/COFF1 reserved byte is not carried over.
    h.reserved = f == format::coff2 ? static_cast<uint16_t>(loadField(b, l.reserved, o)) : 0;
    h.page = static_cast<uint16_t>(loadField(b, l.page, o));
    return h;
}

symbol_entry decodeSymbol(const uint8_t* b, byte_order o) {
    namespace f = symbol_fields;
    symbol_entry s;
    std::memcpy(s.name, b + f::name.offset, kInlineNameSize);
    s.value = loadField(b, f::value, o);
    s.section = static_cast<int16_t>(loadField(b, f::section, o));
    s.type = static_cast<uint16_t>(loadField(b, f::type, o));
    s.storageClass = static_cast<uint8_t>(loadField(b, f::storageClass, o));
    s.auxCount = static_cast<uint8_t>(loadField(b, f::auxCount, o));
    return s;
}

void encodeRelocation(const relocation_entry& r, uint8_t* b, format f, byte_order o) {
    const relocation_layout& l = relocationLayout(f);
    storeField(b, l.address, r.address, o);
    storeField(b, l.symbolIndex, static_cast<uint32_t>(r.symbolIndex), o);
    storeField(b, l.extra, r.extra, o);
    storeField(b, l.type, r.type, o);
}

byte_order hostOrder() {
    const uint16_t probe = 1;
    uint8_t first;
    // The lowest address holds 1 only on a little-endian host.
    std::memcpy(&first, &probe, 1);
    return first == 1 ? byte_order::little : byte_order::big;
}

}  // namespace ZK_CORE::DTC::coff
