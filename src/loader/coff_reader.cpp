// The COFF file reader (see coff_reader.h).
#include "loader/coff_reader.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

#include "loader/loader_report.h"
#include "platform/env.h"

namespace ZK_CORE::DTC::coff {
namespace {

void readError(load_session& session, const char* what) {
    session.report(loaderFormat("Read error reading %s\n", what));
}

// The loader accepts target data of either byte order; a build that needs one order would set it
// here and refuse the other with "Wrong endianness".
enum class required_order { any, little, big };
constexpr required_order kRequiredOrder = required_order::any;

bool orderAccepted(byte_order target) {
    if (kRequiredOrder == required_order::any) return true;
    return (kRequiredOrder == required_order::big) == (target == byte_order::big);
}

}  // namespace

bool coff_reader::open(const std::string& path, uint64_t limit) {
    close();
    // Only a regular file is read, and never more than its real size: a folder or a device
    // (/dev/zero) would otherwise be read until memory runs out.
    uint64_t size = 0;
    std::FILE* file = ZK_CORE::platform::env().openRegularFile(path.c_str(), size);
    if (!file) return false;
    if (size > limit) size = limit;
    bool ok = size <= std::numeric_limits<size_t>::max();
    try {
        if (ok) owned_.resize(static_cast<size_t>(size));
        const size_t got = ok ? std::fread(owned_.data(), 1, owned_.size(), file) : 0;
        ok = ok && (got == owned_.size() || !std::ferror(file));
        owned_.resize(got);
    } catch (const std::exception&) {
        ok = false;  // larger than the memory the process can have
    }
    std::fclose(file);
    if (!ok) {
        close();
        return false;
    }
    data_ = owned_.data();
    size_ = owned_.size();
    return true;
}

bool coff_reader::openBytes(const uint8_t* data, size_t size) {
    close();
    if (!data && size != 0) return false;
    data_ = data;
    size_ = size;
    return true;
}

void coff_reader::close() {
    owned_.clear();
    owned_.shrink_to_fit();
    data_ = nullptr;
    size_ = 0;
    sections_.clear();
    strings_.clear();
    header_ = file_header{};
    optional_ = optional_header{};
}

bool coff_reader::readHeaders() {
    header_ = file_header{};
    optional_ = optional_header{};
    const uint8_t* p = nullptr;
    if (!bytesAt(0, kFileHeaderSize, p)) {
        readError(*session_, "coff header");
        return false;
    }
    const uint16_t asRead =
        static_cast<uint16_t>(loadField(p, file_header_fields::version, hostOrder()));
    fileOrder_ = hostOrder();
    if (!isVersionId(asRead)) {
        fileOrder_ = opposite(hostOrder());
        if (!isVersionId(
                static_cast<uint16_t>(loadField(p, file_header_fields::version, fileOrder_)))) {
            session_->report(loaderFormat("Bad File Header %x\n", unsigned(asRead)));
            return false;
        }
    }
    header_ = decodeFileHeader(p, fileOrder_);
    if (!orderAccepted(targetOrder())) {
        session_->report("Wrong endianness\n");
        return false;
    }
    format_ = header_.version == kVersionCoff1   ? format::coff1
              : header_.version == kVersionCoff2 ? format::coff2
                                                 : format::coff0;
    if (format_ != format::coff0 && header_.targetId != kTargetId) {
        session_->report(loaderFormat("Unknown target ID %x\n", unsigned(header_.targetId)));
        return false;
    }
    if (header_.optionalHeaderSize == 0) return true;
    if (header_.optionalHeaderSize != kOptionalHeaderSize) {
        session_->report("Bad size for optional header\n");
        return false;
    }
    if (!bytesAt(fileHeaderSize(format_), kOptionalHeaderSize, p)) {
        readError(*session_, "aux header");
        return false;
    }
    optional_ = decodeOptionalHeader(p, fileOrder_);
    return true;
}

// Computed in 64 bits because both fields come from the file and their 32-bit result could wrap.
// With symbols at 1000 and 10 entries, the table starts at 1000 + 18 * 10 = 1180.
uint64_t coff_reader::stringTableOffset() const {
    return uint64_t(header_.symbolOffset) + kSymbolSize * uint64_t(header_.symbolCount);
}

uint64_t coff_reader::sectionTableOffset() const {
    return fileHeaderSize(format_) + header_.optionalHeaderSize;
}

bool coff_reader::readStringTable() {
    strings_.clear();
    if (header_.symbolCount == 0) return true;
    const uint8_t* p = nullptr;
    if (!bytesAt(stringTableOffset(), string_table_fields::size.width, p)) {
        readError(*session_, "string count");
        return false;
    }
    const uint32_t size = loadField(p, string_table_fields::size, fileOrder_);
    // A size smaller than its own field holds no strings; one beyond the file cannot be read,
    // and is refused before anything is allocated for it.
    const uint64_t stored = size < 4 ? 4 : size;
    if (!bytesAt(stringTableOffset(), stored, p)) {
        readError(*session_, "strings");
        return false;
    }
    strings_.assign(p, p + stored);
    return true;
}

std::string coff_reader::nameOf(const uint8_t* raw, bool allowOffset) {
    std::string name;
    (void)readName(raw, name, allowOffset);  // reported; the name is then empty
    return name;
}

bool coff_reader::readName(const uint8_t* raw, std::string& name, bool allowOffset) {
    name.clear();
    if (!allowOffset || !nameIsOffset(raw)) {
        size_t length = 0;
        while (length < kInlineNameSize && raw[length] != 0) ++length;
        name.assign(reinterpret_cast<const char*>(raw), length);
        return true;
    }
    const uint32_t offset = loadField(raw, name_fields::stringOffset, fileOrder_);
    const uint64_t size =
        strings_.empty() ? 0 : loadField(strings_.data(), string_table_fields::size, fileOrder_);
    if (offset >= size || offset >= strings_.size()) return true;
    const void* end = std::memchr(strings_.data() + offset, 0, strings_.size() - offset);
    if (!end) {
        session_->report(loaderFormat("Name at string table offset %lu has no terminating zero\n",
                                      static_cast<unsigned long>(offset)));
        return false;
    }
    const char* begin = reinterpret_cast<const char*>(strings_.data() + offset);
    name.assign(begin, static_cast<const char*>(end) - begin);
    return true;
}

bool coff_reader::readSectionTable(bool& namesRead) {
    sections_.clear();
    if (header_.sectionCount > kMaxSections) {
        session_->report(loaderFormat("Excessive section count %d\n", int(header_.sectionCount)));
        return false;
    }
    sections_.reserve(header_.sectionCount);
    const size_t headerSize = sectionHeaderSize(format_);
    namesRead = true;
    for (unsigned i = 0; i < header_.sectionCount; ++i) {
        const uint8_t* p = nullptr;
        if (!bytesAt(sectionTableOffset() + uint64_t(i) * headerSize, headerSize, p)) {
            readError(*session_, "section");
            sections_.clear();
            return false;
        }
        section_entry entry;
        entry.header = decodeSectionHeader(p, format_, fileOrder_);
        entry.runAddress = entry.header.vaddr;
        entry.loadAddress = entry.header.paddr;
        namesRead = readName(entry.header.name, entry.name, format_ == format::coff2) && namesRead;
        sections_.push_back(entry);
    }
    return true;
}

bool coff_reader::readSymbol(uint32_t index, symbol_entry& symbol, const uint8_t** raw,
                             const uint8_t** aux) {
    const uint64_t offset = uint64_t(header_.symbolOffset) + kSymbolSize * uint64_t(index);
    const uint8_t* p = nullptr;
    if (!bytesAt(offset, kSymbolSize, p)) {
        readError(*session_, "symbol");
        return false;
    }
    symbol = decodeSymbol(p, fileOrder_);
    *raw = p;
    *aux = nullptr;
    if (symbol.auxCount != 0) {
        if (!bytesAt(offset + kSymbolSize, kSymbolSize, p)) {
            readError(*session_, "symbol");
            return false;
        }
        *aux = p;
    }
    return true;
}

void coff_reader::startRelocations(const section_header& header) {
    relocationPosition_ = header.relocationOffset;
}

void coff_reader::reportRelocationReadError() { readError(*session_, "relocation"); }

void coff_reader::startRawData(const section_header& header, uint64_t sizeInBytes) {
    // Kept apart from the moving position, since word boundaries are counted from the section's
    // start, not from the start of a read.
    rawStart_ = header.dataOffset;
    rawPosition_ = header.dataOffset;
    rawSize_ = sizeInBytes;
}

size_t coff_reader::readRawData(uint8_t* buffer, size_t n) {
    const uint64_t available = rawPosition_ < size_ ? size_ - rawPosition_ : 0;
    const size_t count = n < available ? n : static_cast<size_t>(available);
    const uint8_t* source = count ? data_ + rawPosition_ : nullptr;
    if (!swapped()) {
        if (count) std::memcpy(buffer, source, count);
    } else {
        // Words are swapped where they sit in the section, so a read that starts inside a word
        // (after carried bytes) still gets the bytes the host-order file would hold.
        const uint64_t fileEnd = size_;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t k = rawPosition_ + i - rawStart_;
            const uint64_t word = rawStart_ + (k & ~uint64_t(3));
            const bool whole = (k | 3) < rawSize_ && word + 4 <= fileEnd;
            buffer[i] = whole ? data_[word + 3 - (k & 3)] : source[i];
        }
    }
    rawPosition_ += count;
    return count;
}

}  // namespace ZK_CORE::DTC::coff
