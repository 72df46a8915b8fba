// Writes Q77 COFF files: COFF0, COFF1 or COFF2, in either byte order, with sections (raw data or
// none), relocation entries, symbols with auxiliary entries and a string table. Used by the
// sample file generator and by the tests, benchmarks and fuzz seeds, which state their fixtures
// in a few lines. The writer lays the file out (headers, section headers, raw data, relocations,
// symbols, strings) and numbers sections from 1 and symbols from 0 the way the format does. A
// file of the other byte order has every field swapped and its raw data swapped in 32-bit words,
// so byte-order twins describe the same target bytes. One thread per writer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "loader/coff_format.h"

namespace k2coff {

// The loader's storage classes and section flags, under the writer's names.
using ZK_CORE::DTC::coff::kClassExternal;
using ZK_CORE::DTC::coff::kClassExternalDef;
using ZK_CORE::DTC::coff::kClassLabel;
using ZK_CORE::DTC::coff::kClassStatic;

constexpr uint32_t kText = ZK_CORE::DTC::coff::kSectionText;
constexpr uint32_t kData = ZK_CORE::DTC::coff::kSectionData;
constexpr uint32_t kBss = ZK_CORE::DTC::coff::kSectionBss;
constexpr uint32_t kCopy = ZK_CORE::DTC::coff::kSectionCopy;
// Section flags asking for an alignment of 2^power bytes.
constexpr uint32_t alignFlag(unsigned power) { return power << 8; }

class coff_writer {
  public:
    // Format 0, 1 or 2 (version IDs 0xC0, 0xC1, 0xC2).
    explicit coff_writer(int format = 2) : format_(format) {}

    coff_writer& bigEndianFile(bool big = true) {
        bigFile_ = big;
        return *this;
    }
    // Flag bit 9: the target's data is big-endian.
    coff_writer& bigEndianTarget(bool big = true);
    // Flag bit 0: an absolute image (relocation information stripped).
    coff_writer& absolute(bool stripped = true);
    coff_writer& timeStamp(uint32_t stamp) {
        timeStamp_ = stamp;
        return *this;
    }
    coff_writer& targetId(uint16_t id) {
        targetId_ = id;
        return *this;
    }
    coff_writer& versionId(uint16_t id) {
        versionId_ = id;
        return *this;
    }
    // A 28-byte optional header; without one the file has none.
    coff_writer& optionalHeader(uint32_t entry, uint32_t textStart = 0, uint32_t dataStart = 0);
    // Overrides the optional header size field (the header itself is still written when set).
    coff_writer& optionalHeaderSize(uint16_t size) {
        optionalSizeOverride_ = size;
        return *this;
    }

    // Adds a section with raw data; answers its number (1-based). `size` overrides the size
    // field (the data written stays `data`).
    int section(const std::string& name, uint32_t flags, const std::vector<uint8_t>& data,
                uint32_t vaddr = 0, uint32_t paddr = 0xFFFFFFFF);
    // Adds a section without raw data (such as .bss) of `size` bytes.
    int emptySection(const std::string& name, uint32_t flags, uint32_t size, uint32_t vaddr = 0);
    // Sets the bits per addressable unit of a COFF2 section (reserved field).
    coff_writer& unitBits(int section, uint16_t bits);
    // Overrides the relocation count field of a section.
    coff_writer& relocationCountField(int section, uint32_t count);
    coff_writer& sectionSizeField(int section, uint32_t size);

    coff_writer& relocation(int section, uint32_t address, int32_t symbol, uint16_t type,
                            uint16_t extra = 0);

    // Adds a symbol; answers its index. `aux` auxiliary entries (filled with `auxByte`) follow.
    int symbol(const std::string& name, uint32_t value, int16_t section, uint8_t storageClass,
               int aux = 0, uint8_t auxByte = 0xA5);
    // Overrides the symbol count field.
    coff_writer& symbolCountField(uint32_t count) {
        symbolCountOverride_ = count;
        symbolCountSet_ = true;
        return *this;
    }

    std::string bytes() const;
    // Writes the file; false when it cannot be created, written or closed.
    bool write(const std::string& path) const;

    // Offsets in the file last laid out by bytes().
    struct layout {
        uint32_t sectionHeaders = 0;
        std::vector<uint32_t> rawData;      // per section (0 without data)
        std::vector<uint32_t> relocations;  // per section
        uint32_t symbols = 0;
        uint32_t strings = 0;
    };
    layout offsets() const;

  private:
    struct section_def {
        std::string name;
        uint32_t flags = 0;
        std::vector<uint8_t> data;
        bool hasData = true;
        uint32_t size = 0;
        uint32_t vaddr = 0;
        uint32_t paddr = 0;
        uint16_t unitBits = 0;
        bool relocationCountSet = false;
        uint32_t relocationCount = 0;
        struct reloc {
            uint32_t address;
            int32_t symbol;
            uint16_t type;
            uint16_t extra;
        };
        std::vector<reloc> relocations;
    };
    struct symbol_def {
        std::string name;
        uint32_t value;
        int16_t section;
        uint8_t storageClass;
        int aux;
        uint8_t auxByte;
    };

    int format_;
    bool bigFile_ = false;
    uint16_t flags_ = 0;
    uint32_t timeStamp_ = 0x5F000000;
    uint16_t targetId_ = 0x0099;
    int versionId_ = -1;
    bool hasOptional_ = false;
    int optionalSizeOverride_ = -1;
    uint32_t entry_ = 0, textStart_ = 0, dataStart_ = 0;
    std::vector<section_def> sections_;
    std::vector<symbol_def> symbols_;
    bool symbolCountSet_ = false;
    uint32_t symbolCountOverride_ = 0;
};

// Little- and big-endian words for section data.
std::vector<uint8_t> le32(std::initializer_list<uint32_t> words);
std::vector<uint8_t> be32(std::initializer_list<uint32_t> words);

}  // namespace k2coff
