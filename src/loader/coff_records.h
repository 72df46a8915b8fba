// The COFF records as the loader holds them once read: file header, optional header, section
// header (normalized to the COFF2 field widths), symbol entry and relocation entry (normalized to
// the 12-byte form), with their decoders from on-disk bytes in a given byte order. Names keep the
// file's raw 8 bytes so that a relocated copy can write them back unchanged. Where each field lies
// on disk is coff_layout.h's. Pure data; any thread.
#pragma once

#include <cstdint>

#include "loader/coff_layout.h"
#include "platform/compiler.h"

namespace ZK_CORE::DTC::coff {

struct file_header {
    uint16_t version = 0;
    uint16_t sectionCount = 0;
    uint32_t timeStamp = 0;
    uint32_t symbolOffset = 0;
    uint32_t symbolCount = 0;
    uint16_t optionalHeaderSize = 0;
    uint16_t flags = 0;
    uint16_t targetId = 0;  // COFF1 and COFF2 only
};

struct optional_header {
    uint16_t magic = 0;
    uint16_t version = 0;
    uint32_t textSize = 0;
    uint32_t dataSize = 0;
    uint32_t bssSize = 0;
    uint32_t entryPoint = 0;
    uint32_t textStart = 0;
    uint32_t dataStart = 0;
};

struct section_header {
    uint8_t name[kInlineNameSize] = {};  // raw bytes as in the file
    uint32_t paddr = 0;
    uint32_t vaddr = 0;
    uint32_t size = 0;
    uint32_t dataOffset = 0;  // 0 = no raw data
    uint32_t relocationOffset = 0;
    uint32_t lineOffset = 0;
    uint32_t relocationCount = 0;
    uint32_t lineCount = 0;
    uint32_t flags = 0;
    uint16_t reserved = 0;  // COFF2: low byte = bits per addressable unit (0 or 8 = bytes)
    uint16_t page = 0;
};

struct symbol_entry {
    uint8_t name[kInlineNameSize] = {};  // raw bytes as in the file
    uint32_t value = 0;
    int16_t section = 0;  // >= 1 a section (1-based), 0 undefined, negative absolute or debug
    uint16_t type = 0;
    uint8_t storageClass = 0;
    uint8_t auxCount = 0;
};

struct relocation_entry {
    uint32_t address = 0;     // of the field to patch, in section address units
    int32_t symbolIndex = 0;  // -1: relative to the section itself
    uint16_t extra = 0;
    uint16_t type = 0;
};

file_header decodeFileHeader(const uint8_t* bytes, byte_order order);
optional_header decodeOptionalHeader(const uint8_t* bytes, byte_order order);
// Reads a 40-byte (COFF0/COFF1) or 48-byte (COFF2) section header.
section_header decodeSectionHeader(const uint8_t* bytes, format f, byte_order order);
symbol_entry decodeSymbol(const uint8_t* bytes, byte_order order);
// Reads a 10-byte (COFF0) or 12-byte relocation entry into `r`; a COFF0 index is sign-extended.
// Inline: a module has one entry for every few words of code. Filled in place rather than
// returned: a 12-byte record comes back packed in two registers, and the loads that unpack it
// wait for the stores that packed it.
K2_ALWAYS_INLINE void decodeRelocation(const uint8_t* b, format f, byte_order o,
                                       relocation_entry& r) {
    // One branch per layout, so that each one's offsets are constants.
    if (f == format::coff0) {
        const relocation_layout& l = kRelocationCoff0;
        r.address = loadField(b, l.address, o);
        r.symbolIndex = static_cast<int16_t>(loadField(b, l.symbolIndex, o));
        r.extra = static_cast<uint16_t>(loadField(b, l.extra, o));
        r.type = static_cast<uint16_t>(loadField(b, l.type, o));
    } else {
        const relocation_layout& l = kRelocationCoff12;
        r.address = loadField(b, l.address, o);
        r.symbolIndex = static_cast<int32_t>(loadField(b, l.symbolIndex, o));
        r.extra = static_cast<uint16_t>(loadField(b, l.extra, o));
        r.type = static_cast<uint16_t>(loadField(b, l.type, o));
    }
}
inline relocation_entry decodeRelocation(const uint8_t* b, format f, byte_order o) {
    relocation_entry r;
    decodeRelocation(b, f, o, r);
    return r;
}
// Writes a relocation entry in the on-disk form of `f`.
void encodeRelocation(const relocation_entry& entry, uint8_t* bytes, format f, byte_order order);

// True when the raw name holds a string table offset (first four bytes zero).
inline bool nameIsOffset(const uint8_t* name) {
    return name[0] == 0 && name[1] == 0 && name[2] == 0 && name[3] == 0;
}

}  // namespace ZK_CORE::DTC::coff
