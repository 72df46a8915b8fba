// On-disk layout of the Q77 COFF object files that the module loader reads: format constants,
// field widths and byte-order helpers. Every multi-byte field is decoded with an explicit byte
// order through load16/load32 and written back through store16/store32, so nothing here depends
// on the host's own order. Pure data and functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utilities/byte_order.h"

namespace ZK_CORE::DTC::coff {

constexpr uint16_t kVersionCoff0 = 0x00C0;
constexpr uint16_t kVersionCoff1 = 0x00C1;
constexpr uint16_t kVersionCoff2 = 0x00C2;
// The target ID of the Q77 family; also accepted as a version ID and then read as COFF0.
constexpr uint16_t kTargetId = 0x0099;

constexpr uint16_t kFileRelocationsStripped = 0x0001;  // absolute image
constexpr uint16_t kFileBigEndianData = 0x0200;

constexpr size_t kFileHeaderSizeCoff0 = 20;
constexpr size_t kFileHeaderSize = 22;  // COFF1 and COFF2
constexpr size_t kOptionalHeaderSize = 28;
constexpr size_t kSectionHeaderSizeCoff01 = 40;
constexpr size_t kSectionHeaderSizeCoff2 = 48;
constexpr size_t kSymbolSize = 18;
constexpr size_t kRelocationSizeCoff0 = 10;
constexpr size_t kRelocationSize = 12;  // COFF1 and COFF2
constexpr size_t kInlineNameSize = 8;

constexpr uint32_t kSectionDummy = 0x01;
constexpr uint32_t kSectionNoLoad = 0x02;
constexpr uint32_t kSectionCopy = 0x10;
constexpr uint32_t kSectionText = 0x20;
constexpr uint32_t kSectionData = 0x40;
constexpr uint32_t kSectionBss = 0x80;
// A section with any of these flags is neither allocated nor downloaded as data.
constexpr uint32_t kSectionNotLoaded = kSectionDummy | kSectionNoLoad | kSectionCopy;

constexpr unsigned kMaxSections = 100;

// Symbol storage classes that the loader keeps (in the local symbol array); it skips the others.
// Classes 2 and 21 are global: they go into the module symbol table, and a class 2 symbol in no
// section is looked up there by name. Symbols of classes 20 and 21 lie at their section's run
// address, the others at its load address.
constexpr uint8_t kClassExternal = 2;
constexpr uint8_t kClassStatic = 3;
constexpr uint8_t kClassExternalReference = 5;
constexpr uint8_t kClassLabel = 6;
constexpr uint8_t kClassStaticLabel = 20;
constexpr uint8_t kClassExternalDef = 21;
constexpr uint8_t kClassSystem = 23;
constexpr uint8_t kClassBlock = 100;
constexpr uint8_t kClassFunction = 101;

enum class format { coff0, coff1, coff2 };
enum class byte_order { little, big };

// The byte order of the machine this code runs on.
byte_order hostOrder();
inline byte_order opposite(byte_order order) {
    return order == byte_order::little ? byte_order::big : byte_order::little;
}

inline uint16_t load16(const uint8_t* p, byte_order order) {
    return order == byte_order::little ? loadLittle16(p) : loadBig16(p);
}
inline uint32_t load32(const uint8_t* p, byte_order order) {
    return order == byte_order::little ? loadLittle32(p) : loadBig32(p);
}
inline void store16(uint8_t* p, uint16_t value, byte_order order) {
    if (order == byte_order::little) return storeLittle16(p, value);
    storeBig16(p, value);
}
inline void store32(uint8_t* p, uint32_t value, byte_order order) {
    if (order == byte_order::little) return storeLittle32(p, value);
    storeBig32(p, value);
}

inline size_t fileHeaderSize(format f) {
    return f == format::coff0 ? kFileHeaderSizeCoff0 : kFileHeaderSize;
}
inline size_t sectionHeaderSize(format f) {
    return f == format::coff2 ? kSectionHeaderSizeCoff2 : kSectionHeaderSizeCoff01;
}
inline size_t relocationSize(format f) {
    return f == format::coff0 ? kRelocationSizeCoff0 : kRelocationSize;
}
inline bool isVersionId(uint16_t word) {
    return word == kVersionCoff0 || word == kVersionCoff1 || word == kVersionCoff2 ||
           word == kTargetId;
}

// Alignment in bytes that a section's flags ask for.
inline uint32_t sectionAlignment(uint32_t flags) { return 1u << ((flags >> 8) & 15); }

}  // namespace ZK_CORE::DTC::coff
