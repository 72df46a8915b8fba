// The reading half of the module loader: opens one COFF file, checks and byte-order-normalizes its
// headers, builds the section table, reads the string table and hands out symbols, relocation
// entries and raw section data. The file, opened through the Env in place (platform/env.h), is read
// into memory once (or a module already in memory is read where it lies) and every access goes
// through one bounds-checked helper, so nothing in a file can make the reader step outside it. Each
// check reports its message through the load's session (load_session.h) and answers false. One
// reader serves one load; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/coff_records.h"
#include "loader/load_session.h"

namespace ZK_CORE::DTC::coff {

// One section as the loader works with it: its addresses (initialized from the header, replaced
// by allocation) and its header normalized to the COFF2 widths.
struct section_entry {
    uint32_t runAddress = 0;
    uint32_t loadAddress = 0;
    section_header header;
    std::string name;
};

class coff_reader {
  public:
    // Reports through `session`, which must outlive the reader.
    explicit coff_reader(load_session& session) : session_(&session) {}
    // Reports through the process's own session (reads outside a load: tools, tests).
    coff_reader() : session_(&processLoadSession()) {}

    // Reads the whole file, or its first `limit` bytes; false when it cannot be opened or read
    // (the caller reports).
    bool open(const std::string& path, uint64_t limit = UINT64_MAX);
    // Reads a module held in memory: the `size` bytes at `data`, which must stay unchanged until
    // close (they are not copied). False when `data` is null and `size` is not 0.
    bool openBytes(const uint8_t* data, size_t size);
    // Drops the file's bytes and every table.
    void close();

    // File header and optional header. Answers false after reporting.
    bool readHeaders();
    // The string table; nothing to do when the file has no symbols.
    bool readStringTable();
    // The section headers into the section table; false when it cannot be made.
    bool readSectionTable() {
        bool namesRead = true;
        return readSectionTable(namesRead);
    }
    // The same; `namesRead` tells whether every name was read (a name without its terminating
    // zero is reported and read as empty, and the table is still made).
    bool readSectionTable(bool& namesRead);

    // The name held by an 8-byte name field: inline (at most 8 characters) or, when its first
    // four bytes are zero, the string at the offset in bytes 4-7 (empty past the table's end).
    // `allowOffset` is false for COFF0/COFF1 section names, which are always inline.
    std::string nameOf(const uint8_t* rawName, bool allowOffset = true);
    // The same into `name`; false after reporting a name without its terminating zero.
    bool readName(const uint8_t* rawName, std::string& name, bool allowOffset = true);

    // Symbol `index` (and its first auxiliary entry, if any). `raw` and `aux` point into the
    // file's bytes (18 each; `aux` null without auxiliary entries). False after reporting.
    bool readSymbol(uint32_t index, symbol_entry& symbol, const uint8_t** raw, const uint8_t** aux);

    // Positions the relocation entries of a section; readRelocation hands them out in order.
    void startRelocations(const section_header& header);
    // Inline: the section loader reads one entry for every few words of data.
    bool readRelocation(relocation_entry& entry) {
        const size_t size = relocationSize(format_);
        const uint8_t* p = nullptr;
        if (!bytesAt(relocationPosition_, size, p)) {
            reportRelocationReadError();
            return false;
        }
        decodeRelocation(p, format_, fileOrder_, entry);
        relocationPosition_ += size;
        return true;
    }

    // Hands out up to `count` relocation entries at once, as the file's raw bytes: answers where
    // they start and sets `count` to the number of whole entries there (0 when not one is left),
    // moving past them. decodeRelocation reads each; readRelocation goes on after them.
    const uint8_t* takeRelocations(size_t& count) {
        const size_t size = relocationSize(format_);
        const uint64_t left =
            relocationPosition_ < size_ ? (size_ - relocationPosition_) / size : 0;
        if (left < count) count = static_cast<size_t>(left);
        const uint8_t* p = count ? data_ + relocationPosition_ : nullptr;
        relocationPosition_ += uint64_t(count) * size;
        return p;
    }

    // Positions the raw data of a section of `sizeInBytes`; readRawData answers the bytes copied
    // (fewer than `n` at the end of the file), swapped in 32-bit words of the section when the
    // file is of the other byte order.
    void startRawData(const section_header& header, uint64_t sizeInBytes);
    size_t readRawData(uint8_t* buffer, size_t n);

    // Points `p` at `n` bytes of the file at `offset`; false when they are not all there.
    bool bytesAt(uint64_t offset, uint64_t n, const uint8_t*& p) const {
        if (offset > size_ || n > size_ - offset) return false;
        p = data_ + offset;
        return true;
    }

    const file_header& header() const { return header_; }
    bool hasOptionalHeader() const { return header_.optionalHeaderSize != 0; }
    const optional_header& optionalHeader() const { return optional_; }
    format fileFormat() const { return format_; }
    byte_order fileOrder() const { return fileOrder_; }
    bool swapped() const { return fileOrder_ != hostOrder(); }
    byte_order targetOrder() const {
        return (header_.flags & kFileBigEndianData) ? byte_order::big : byte_order::little;
    }
    bool relocatable() const { return (header_.flags & kFileRelocationsStripped) == 0; }
    std::vector<section_entry>& sections() { return sections_; }
    const std::vector<section_entry>& sections() const { return sections_; }
    // The string table with its 4-byte size field in front, and where it sits in the file.
    const std::vector<uint8_t>& stringTable() const { return strings_; }
    uint64_t stringTableOffset() const;
    // Offset of the first section header.
    uint64_t sectionTableOffset() const;

  private:
    void reportRelocationReadError();

    load_session* session_;
    std::vector<uint8_t> owned_;     // a file's bytes, read by open
    const uint8_t* data_ = nullptr;  // the module's bytes: owned_ or the caller's
    uint64_t size_ = 0;
    file_header header_;
    optional_header optional_;
    format format_ = format::coff0;
    byte_order fileOrder_ = byte_order::little;
    std::vector<section_entry> sections_;
    std::vector<uint8_t> strings_;
    uint64_t relocationPosition_ = 0;
    uint64_t rawStart_ = 0;
    uint64_t rawPosition_ = 0;
    uint64_t rawSize_ = 0;
};

}  // namespace ZK_CORE::DTC::coff
