// The COFF file writer (see coff_writer.h).
#include "coff_writer/coff_writer.h"

#include <fstream>
#include <utility>

namespace k2coff {
namespace {

// Collects the file image in a string, putting each 16-bit and 32-bit field in the byte order
// fixed at construction. Strings given to raw() are appended as they are, so section data must be
// swapped beforehand.
class writer {
  public:
    explicit writer(bool big) : big_(big) {}
    void u8(uint8_t v) { out_.push_back(char(v)); }
    void u16(uint16_t v) {
        if (big_) {
            u8(uint8_t(v >> 8));
            u8(uint8_t(v));
        } else {
            u8(uint8_t(v));
            u8(uint8_t(v >> 8));
        }
    }
    void u32(uint32_t v) {
        // For 0x11223344 the first byte is 0x11 in big-endian order (shift 24) and 0x44 in
        // little-endian order (shift 0).
        for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (big_ ? 24 - 8 * i : 8 * i)));
    }
    void raw(const std::string& bytes) { out_ += bytes; }
    void pad(size_t n, uint8_t v = 0) { out_.append(n, char(v)); }
    size_t size() const { return out_.size(); }
    std::string& text() { return out_; }

  private:
    bool big_;
    std::string out_;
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

// Computes every offset from the same sizes that bytes() writes, so a change to a record there
// must be made here too. Example for format 2 without optional header: one section with 8 data
// bytes and one relocation puts the section header at 22, data at 70, relocations at 78, symbols
// at 90.
coff_writer::layout coff_writer::offsets() const {
    layout l;
    const uint32_t fileHeader = format_ == 0 ? 20 : 22;
    const uint32_t sectionHeader = format_ == 2 ? 48 : 40;
    const uint32_t relocSize = format_ == 0 ? 10 : 12;
    l.sectionHeaders = fileHeader + (hasOptional_ ? 28 : 0);
    uint32_t at = l.sectionHeaders + sectionHeader * uint32_t(sections_.size());
    for (const section_def& s : sections_) {
        l.rawData.push_back(s.hasData && !s.data.empty() ? at : 0);
        if (s.hasData) at += uint32_t(s.data.size());
    }
    // A second pass is needed because the raw data of all sections comes before the first
    // relocation entry.
    for (const section_def& s : sections_) {
        l.relocations.push_back(s.relocations.empty() ? 0 : at);
        at += relocSize * uint32_t(s.relocations.size());
    }
    l.symbols = at;
    uint32_t entries = 0;
    for (const symbol_def& s : symbols_) entries += 1 + uint32_t(s.aux);
    l.strings = at + 18 * entries;
    return l;
}

std::string coff_writer::bytes() const {
    const layout l = offsets();
    writer w(bigFile_);
    std::string strings;
    // Fills an 8-byte name field. Up to 8 characters go inline, padded with zeros, so a name of
    // exactly 8 has no terminator; where long names are not allowed, the rest is cut off.
    auto nameField = [&](const std::string& name, bool allowLong) {
        if (name.size() <= 8 || !allowLong) {
            std::string inline_ = name.substr(0, 8);
            w.raw(inline_);
            w.pad(8 - inline_.size());
            return;
        }
        w.u32(0);
        // Offsets count from the start of the string table, whose length word takes the first 4
        // bytes. The first long name is at 4; if it has 9 characters plus its zero, the next is at
        // 14.
        w.u32(uint32_t(4 + strings.size()));
        strings += name;
        strings.push_back('\0');
    };
    uint32_t entries = 0;
    for (const symbol_def& s : symbols_) entries += 1 + uint32_t(s.aux);

    w.u16(versionId_ >= 0 ? uint16_t(versionId_) : uint16_t(0xC0 + format_));
    w.u16(uint16_t(sections_.size()));
    w.u32(timeStamp_);
    // The offset is 0 only when there are no symbols and no forced count.
    w.u32(symbols_.empty() && !symbolCountSet_ ? 0 : l.symbols);
    w.u32(symbolCountSet_ ? symbolCountOverride_ : entries);
    w.u16(optionalSizeOverride_ >= 0 ? uint16_t(optionalSizeOverride_)
                                     : uint16_t(hasOptional_ ? 28 : 0));
    w.u16(flags_);
    // These two bytes make the file header 22 bytes long instead of format 0's 20.
    if (format_ != 0) w.u16(targetId_);
    if (hasOptional_) {
        w.u16(0x0108);
        w.u16(1);
        uint32_t text = 0, data = 0, bss = 0;
        // A section with several of these flags counts in each matching total.
        for (const section_def& s : sections_) {
            if (s.flags & kText) text += s.size;
            if (s.flags & kData) data += s.size;
            if (s.flags & kBss) bss += s.size;
        }
        w.u32(text);
        w.u32(data);
        w.u32(bss);
        w.u32(entry_);
        w.u32(textStart_);
        w.u32(dataStart_);
    }
    for (size_t i = 0; i < sections_.size(); ++i) {
        const section_def& s = sections_[i];
        nameField(s.name, format_ == 2);
        w.u32(s.paddr);
        w.u32(s.vaddr);
        w.u32(s.size);
        w.u32(l.rawData[i]);
        w.u32(l.relocations[i]);
        w.u32(0);
        const uint32_t count =
            s.relocationCountSet ? s.relocationCount : uint32_t(s.relocations.size());
        // The fields so far take 32 bytes. Format 2 adds 16 for a 48-byte header, the others add 8
        // for 40, with count and flags cut to 16 bits.
        if (format_ == 2) {
            w.u32(count);
            w.u32(0);
            w.u32(s.flags);
            w.u16(s.unitBits);
            w.u16(0);
        } else {
            w.u16(uint16_t(count));
            w.u16(0);
            w.u16(uint16_t(s.flags));
            w.u8(0);
            w.u8(0);
        }
    }
    for (const section_def& s : sections_) {
        if (!s.hasData) continue;
        std::string data(s.data.begin(), s.data.end());
        // The other byte order swaps the section's whole 32-bit words.
        if (bigFile_)
            for (size_t k = 0; k + 4 <= data.size(); k += 4) {
                // Bytes 11 22 33 44 become 44 33 22 11; one to three bytes left over at the end
                // keep their order.
                std::swap(data[k], data[k + 3]);
                std::swap(data[k + 1], data[k + 2]);
            }
        w.raw(data);
    }
    for (const section_def& s : sections_)
        for (const auto& r : s.relocations) {
            // An entry is 10 bytes in format 0 and 12 otherwise, the difference being the width of
            // the symbol index. `extra` goes before `type`, the reverse of the parameter order.
            w.u32(r.address);
            if (format_ == 0)
                w.u16(uint16_t(r.symbol));
            else
                w.u32(uint32_t(r.symbol));
            w.u16(r.extra);
            w.u16(r.type);
        }
    for (const symbol_def& s : symbols_) {
        // Name, value, section and the remaining fields add up to 18 bytes, the size each
        // auxiliary entry has as well.
        nameField(s.name, true);
        w.u32(s.value);
        w.u16(uint16_t(s.section));
        w.u16(0);
        w.u8(s.storageClass);
        w.u8(uint8_t(s.aux));
        for (int a = 0; a < s.aux; ++a) w.pad(18, s.auxByte);
    }
    if (!symbols_.empty()) {
        // The length word counts itself, so a table without long names has length 4.
        w.u32(uint32_t(4 + strings.size()));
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
