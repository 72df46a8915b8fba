// The COFF file writer (see coff_writer.h).
#include "coff_writer/coff_writer.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "loader/coff_layout.h"

namespace k2coff {
namespace {

namespace coff = ZK_CORE::DTC::coff;

coff::format formatOf(int format) {
    return format == 0   ? coff::format::coff0
           : format == 1 ? coff::format::coff1
                         : coff::format::coff2;
}

// Lays the records out one after the other, each filled field by field through the loader's
// own field tables.
class record_writer {
  public:
    explicit record_writer(bool big)
        : order_(big ? coff::byte_order::big : coff::byte_order::little) {}

    // A new record of `size` zero bytes at the end of the file.
    void begin(size_t size) {
        at_ = out_.size();
        out_.append(size, '\0');
    }
    void put(coff::field f, uint32_t value) {
        coff::storeField(reinterpret_cast<uint8_t*>(&out_[at_]), f, value, order_);
    }
    // A name field: inline when it fits (or must), else an offset into `strings`.
    void putName(coff::field f, const std::string& name, bool allowLong, std::string& strings) {
        if (name.size() <= coff::kInlineNameSize || !allowLong) {
            out_.replace(at_ + f.offset, std::min(name.size(), coff::kInlineNameSize), name, 0,
                         coff::kInlineNameSize);
            return;
        }
        coff::field offset = coff::name_fields::stringOffset;
        offset.offset = uint8_t(offset.offset + f.offset);
        put(offset, uint32_t(4 + strings.size()));
        strings += name;
        strings.push_back('\0');
    }
    void raw(const std::string& bytes) { out_ += bytes; }
    std::string& text() { return out_; }

  private:
    coff::byte_order order_;
    std::string out_;
    size_t at_ = 0;
};

}  // namespace

coff_writer& coff_writer::bigEndianTarget(bool big) {
    // Changes only the header flag. The byte order of the file itself follows bigFile_, which is
    // set separately.
    flags_ = big ? (flags_ | 0x0200) : (flags_ & ~0x0200);
    return *this;
}

coff_writer& coff_writer::absolute(bool stripped) {
    flags_ = stripped ? (flags_ | 1) : (flags_ & ~1);
    return *this;
}

coff_writer& coff_writer::optionalHeader(uint32_t entry, uint32_t textStart, uint32_t dataStart) {
    hasOptional_ = true;
    entry_ = entry;
    textStart_ = textStart;
    dataStart_ = dataStart;
    return *this;
}

int coff_writer::section(const std::string& name, uint32_t flags, const std::vector<uint8_t>& data,
                         uint32_t vaddr, uint32_t paddr) {
    section_def s;
    s.name = name;
    s.flags = flags;
    s.data = data;
    s.size = uint32_t(data.size());
    s.vaddr = vaddr;
    // 0xFFFFFFFF stands for "same as vaddr", so it cannot be asked for as a load address of its
    // own.
    s.paddr = paddr == 0xFFFFFFFF ? vaddr : paddr;
    sections_.push_back(s);
    // The size after the push is the 1-based number: the first section gets 1.
    return int(sections_.size());
}

int coff_writer::emptySection(const std::string& name, uint32_t flags, uint32_t size,
                              uint32_t vaddr) {
    section_def s;
    s.name = name;
    s.flags = flags;
    // Without data the section takes no room in the file and its raw data offset is 0, while the
    // size field still states `size`.
    s.hasData = false;
    s.size = size;
    s.vaddr = vaddr;
    s.paddr = vaddr;
    sections_.push_back(s);
    return int(sections_.size());
}

coff_writer& coff_writer::unitBits(int section, uint16_t bits) {
    // Section numbers are 1-based. Number 0 wraps to a huge index, so at() throws
    // std::out_of_range for it as for a number past the end.
    sections_.at(size_t(section - 1)).unitBits = bits;
    return *this;
}

coff_writer& coff_writer::relocationCountField(int section, uint32_t count) {
    auto& s = sections_.at(size_t(section - 1));
    // The separate flag lets a count of 0 be forced too. The entries written stay those added with
    // relocation(), and the layout follows them, not this field.
    s.relocationCountSet = true;
    s.relocationCount = count;
    return *this;
}

coff_writer& coff_writer::sectionSizeField(int section, uint32_t size) {
    // Also changes the totals in the optional header, which add up this field; the layout goes by
    // the data's real length.
    sections_.at(size_t(section - 1)).size = size;
    return *this;
}

coff_writer& coff_writer::relocation(int section, uint32_t address, int32_t symbol, uint16_t type,
                                     uint16_t extra) {
    sections_.at(size_t(section - 1)).relocations.push_back({address, symbol, type, extra});
    return *this;
}

int coff_writer::symbol(const std::string& name, uint32_t value, int16_t section,
                        uint8_t storageClass, int aux, uint8_t auxByte) {
    int index = 0;
    // Auxiliary entries take up indexes as well: after a first symbol with 2 of them (index 0),
    // the next symbol gets index 3.
    for (const symbol_def& s : symbols_) index += 1 + s.aux;
    symbols_.push_back({name, value, section, storageClass, aux, auxByte});
    return index;
}

coff_writer::layout coff_writer::offsets() const {
    const coff::format format = formatOf(format_);
    layout l;
    l.sectionHeaders =
        uint32_t(coff::fileHeaderSize(format) + (hasOptional_ ? coff::kOptionalHeaderSize : 0));
    uint32_t at = l.sectionHeaders + uint32_t(coff::sectionHeaderSize(format) * sections_.size());
    for (const section_def& s : sections_) {
        l.rawData.push_back(s.hasData && !s.data.empty() ? at : 0);
        if (s.hasData) at += uint32_t(s.data.size());
    }
    for (const section_def& s : sections_) {
        l.relocations.push_back(s.relocations.empty() ? 0 : at);
        at += uint32_t(coff::relocationSize(format) * s.relocations.size());
    }
    l.symbols = at;
    uint32_t entries = 0;
    for (const symbol_def& s : symbols_) entries += 1 + uint32_t(s.aux);
    l.strings = at + uint32_t(coff::kSymbolSize) * entries;
    return l;
}

std::string coff_writer::bytes() const {
    const coff::format format = formatOf(format_);
    const layout l = offsets();
    record_writer w(bigFile_);
    std::string strings;
    uint32_t entries = 0;
    for (const symbol_def& s : symbols_) entries += 1 + uint32_t(s.aux);

    namespace fh = coff::file_header_fields;
    w.begin(coff::fileHeaderSize(format));
    w.put(fh::version, versionId_ >= 0 ? uint16_t(versionId_) : uint16_t(0xC0 + format_));
    w.put(fh::sectionCount, uint16_t(sections_.size()));
    w.put(fh::timeStamp, timeStamp_);
    w.put(fh::symbolOffset, symbols_.empty() && !symbolCountSet_ ? 0 : l.symbols);
    w.put(fh::symbolCount, symbolCountSet_ ? symbolCountOverride_ : entries);
    w.put(fh::optionalHeaderSize, optionalSizeOverride_ >= 0
                                      ? uint16_t(optionalSizeOverride_)
                                      : uint16_t(hasOptional_ ? coff::kOptionalHeaderSize : 0));
    w.put(fh::flags, flags_);
    if (format != coff::format::coff0) w.put(fh::targetId, targetId_);
    if (hasOptional_) {
        namespace oh = coff::optional_header_fields;
        uint32_t text = 0, data = 0, bss = 0;
        for (const section_def& s : sections_) {
            if (s.flags & kText) text += s.size;
            if (s.flags & kData) data += s.size;
            if (s.flags & kBss) bss += s.size;
        }
        w.begin(coff::kOptionalHeaderSize);
        w.put(oh::magic, 0x0108);
        w.put(oh::version, 1);
        w.put(oh::textSize, text);
        w.put(oh::dataSize, data);
        w.put(oh::bssSize, bss);
        w.put(oh::entryPoint, entry_);
        w.put(oh::textStart, textStart_);
        w.put(oh::dataStart, dataStart_);
    }
    const coff::section_header_layout& sh = coff::sectionHeaderLayout(format);
    for (size_t i = 0; i < sections_.size(); ++i) {
        const section_def& s = sections_[i];
        w.begin(sh.bytes);
        w.putName(sh.name, s.name, format == coff::format::coff2, strings);
        w.put(sh.paddr, s.paddr);
        w.put(sh.vaddr, s.vaddr);
        w.put(sh.size, s.size);
        w.put(sh.dataOffset, l.rawData[i]);
        w.put(sh.relocationOffset, l.relocations[i]);
        w.put(sh.relocationCount,
              s.relocationCountSet ? s.relocationCount : uint32_t(s.relocations.size()));
        w.put(sh.flags, s.flags);
        if (format == coff::format::coff2) w.put(sh.reserved, s.unitBits);
    }
    for (const section_def& s : sections_) {
        if (!s.hasData) continue;
        std::string data(s.data.begin(), s.data.end());
        // The other byte order swaps the section's whole 32-bit words.
        if (bigFile_)
            for (size_t k = 0; k + 4 <= data.size(); k += 4) {
                std::swap(data[k], data[k + 3]);
                std::swap(data[k + 1], data[k + 2]);
            }
        w.raw(data);
    }
    const coff::relocation_layout& rl = coff::relocationLayout(format);
    for (const section_def& s : sections_)
        for (const auto& r : s.relocations) {
            w.begin(rl.bytes);
            w.put(rl.address, r.address);
            w.put(rl.symbolIndex, uint32_t(r.symbol));
            w.put(rl.extra, r.extra);
            w.put(rl.type, r.type);
        }
    namespace sy = coff::symbol_fields;
    for (const symbol_def& s : symbols_) {
        w.begin(coff::kSymbolSize);
        w.putName(sy::name, s.name, true, strings);
        w.put(sy::value, s.value);
        w.put(sy::section, uint16_t(s.section));
        w.put(sy::storageClass, s.storageClass);
        w.put(sy::auxCount, uint8_t(s.aux));
        for (int a = 0; a < s.aux; ++a) w.raw(std::string(coff::kSymbolSize, char(s.auxByte)));
    }
    if (!symbols_.empty()) {
        w.begin(coff::string_table_fields::size.width);
        w.put(coff::string_table_fields::size, uint32_t(4 + strings.size()));
        w.raw(strings);
    }
    return w.text();
}

bool coff_writer::write(const std::string& path) const {
    const std::string b = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(b.data(), std::streamsize(b.size()));
    // Closing first flushes what is still buffered, so a failure there also shows in fail().
    out.close();
    return !out.fail();
}

std::vector<uint8_t> le32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

std::vector<uint8_t> be32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 3; i >= 0; --i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

}  // namespace k2coff
