// Where each field of every on-disk COFF record lies, once: a field table per record (offset and
// width in bytes, sizes checked at compile time) and one pair of accessors that read and write a
// field in a given byte order. The reader's decoders, the relocated copy, the module list in
// target memory and the COFF writer of the tests and the sample generator all go through these
// tables. Pure data and functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/coff_format.h"

namespace ZK_CORE::DTC::coff {

// A field of a record: its offset from the record's start and its width (1, 2, 4, or 8 for a
// name, which is raw bytes).
struct field {
    uint8_t offset;
    uint8_t width;
};

constexpr size_t end(field f) { return size_t(f.offset) + f.width; }

// A 1-, 2- or 4-byte field of the record at `record`. Inline: the offsets and widths are constants,
// so each call comes down to one load or store.
inline uint32_t loadField(const uint8_t* record, field f, byte_order order) {
    const uint8_t* p = record + f.offset;
    return f.width == 1 ? p[0] : f.width == 2 ? load16(p, order) : load32(p, order);
}
inline void storeField(uint8_t* record, field f, uint32_t value, byte_order order) {
    uint8_t* p = record + f.offset;
    if (f.width == 1) {
        p[0] = static_cast<uint8_t>(value);
    } else if (f.width == 2) {
        store16(p, static_cast<uint16_t>(value), order);
    } else {
        store32(p, value, order);
    }
}

// File header: 20 bytes in COFF0, 22 in COFF1 and COFF2 (which add the target ID).
namespace file_header_fields {
constexpr field version{0, 2};
constexpr field sectionCount{2, 2};
constexpr field timeStamp{4, 4};
constexpr field symbolOffset{8, 4};
constexpr field symbolCount{12, 4};
constexpr field optionalHeaderSize{16, 2};
constexpr field flags{18, 2};
constexpr field targetId{20, 2};
static_assert(end(flags) == kFileHeaderSizeCoff0 && end(targetId) == kFileHeaderSize,
              "the file header is 20 or 22 bytes");
}  // namespace file_header_fields

// Optional header: 28 bytes, directly after the file header.
namespace optional_header_fields {
constexpr field magic{0, 2};
constexpr field version{2, 2};
constexpr field textSize{4, 4};
constexpr field dataSize{8, 4};
constexpr field bssSize{12, 4};
constexpr field entryPoint{16, 4};
constexpr field textStart{20, 4};
constexpr field dataStart{24, 4};
static_assert(end(dataStart) == kOptionalHeaderSize, "the optional header is 28 bytes");
}  // namespace optional_header_fields

// Section header: the same fields in both layouts, COFF2's counts and flags wider.
struct section_header_layout {
    field name, paddr, vaddr, size, dataOffset, relocationOffset, lineOffset, relocationCount,
        lineCount, flags, reserved, page;
    size_t bytes;
};
constexpr section_header_layout kSectionHeaderCoff01{{0, 8},
                                                     {8, 4},
                                                     {12, 4},
                                                     {16, 4},
                                                     {20, 4},
                                                     {24, 4},
                                                     {28, 4},
                                                     {32, 2},
                                                     {34, 2},
                                                     {36, 2},
                                                     {38, 1},
                                                     {39, 1},
                                                     kSectionHeaderSizeCoff01};
constexpr section_header_layout kSectionHeaderCoff2{{0, 8},
                                                    {8, 4},
                                                    {12, 4},
                                                    {16, 4},
                                                    {20, 4},
                                                    {24, 4},
                                                    {28, 4},
                                                    {32, 4},
                                                    {36, 4},
                                                    {40, 4},
                                                    {44, 2},
                                                    {46, 2},
                                                    kSectionHeaderSizeCoff2};
static_assert(end(kSectionHeaderCoff01.page) == kSectionHeaderCoff01.bytes &&
                  end(kSectionHeaderCoff2.page) == kSectionHeaderCoff2.bytes,
              "section headers are 40 or 48 bytes");
inline const section_header_layout& sectionHeaderLayout(format f) {
    return f == format::coff2 ? kSectionHeaderCoff2 : kSectionHeaderCoff01;
}

// Symbol table entry (and each auxiliary entry): 18 bytes.
namespace symbol_fields {
constexpr field name{0, 8};
constexpr field value{8, 4};
constexpr field section{12, 2};
constexpr field type{14, 2};
constexpr field storageClass{16, 1};
constexpr field auxCount{17, 1};
static_assert(end(auxCount) == kSymbolSize, "a symbol entry is 18 bytes");
}  // namespace symbol_fields

// Relocation entry: 10 bytes in COFF0 (a 16-bit symbol index), 12 in COFF1 and COFF2.
struct relocation_layout {
    field address, symbolIndex, extra, type;
    size_t bytes;
};
constexpr relocation_layout kRelocationCoff0{{0, 4}, {4, 2}, {6, 2}, {8, 2}, kRelocationSizeCoff0};
constexpr relocation_layout kRelocationCoff12{{0, 4}, {4, 4}, {8, 2}, {10, 2}, kRelocationSize};
static_assert(end(kRelocationCoff0.type) == kRelocationCoff0.bytes &&
                  end(kRelocationCoff12.type) == kRelocationCoff12.bytes,
              "relocation entries are 10 or 12 bytes");
inline const relocation_layout& relocationLayout(format f) {
    return f == format::coff0 ? kRelocationCoff0 : kRelocationCoff12;
}

// An 8-byte name field: inline characters, or four zero bytes and an offset into the string
// table.
namespace name_fields {
constexpr field stringOffset{4, 4};
static_assert(end(stringOffset) == kInlineNameSize, "a name field is 8 bytes");
}  // namespace name_fields

// The string table starts with its total size, that field included.
namespace string_table_fields {
constexpr field size{0, 4};
}

// The module list in target memory, in the module file's byte order. Its head at "__DLModules":
// the first record's address and size. Each record names the next one, then holds a module's
// time stamp and, per section, its run and load addresses, then 8 reserved bytes.
namespace module_list_head_fields {
constexpr field first{0, 4};
constexpr field firstSize{4, 2};
constexpr size_t kSize = 8;
}  // namespace module_list_head_fields
namespace module_record_fields {
constexpr field next{0, 4};
constexpr field nextSize{4, 2};
constexpr field one{6, 2};    // always 1
constexpr field magic{8, 2};  // always 121
constexpr field sectionCount{10, 2};
constexpr field timeStamp{12, 4};
constexpr size_t kSectionsAt = 16;
constexpr size_t kSectionSize = 8;  // run address, then load address
constexpr field runAddress{0, 4};   // within a section's 8 bytes
constexpr field loadAddress{4, 4};
constexpr size_t kReservedSize = 8;
// Linking a record in writes back the first 8 bytes of the one before it, shaped as the head.
constexpr uint32_t kLinkSize = 8;
static_assert(kLinkSize == module_list_head_fields::kSize && end(nextSize) <= kLinkSize,
              "a record's link is shaped as the list head");
constexpr uint16_t kOne = 1;
constexpr uint16_t kMagic = 121;
static_assert(end(timeStamp) == kSectionsAt && end(loadAddress) == kSectionSize,
              "module records: a 16-byte header, 8 bytes per section");
// The whole record of a module of `sections` sections.
constexpr uint32_t recordSize(uint32_t sections) {
    return uint32_t(kSectionsAt + kSectionSize * sections + kReservedSize);
}
// Where section `i`'s addresses start.
constexpr size_t sectionAt(uint32_t i) { return kSectionsAt + kSectionSize * i; }
}  // namespace module_record_fields

}  // namespace ZK_CORE::DTC::coff
