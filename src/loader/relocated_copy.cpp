// Relocated symbol copies (see relocated_copy.h).
#include "loader/relocated_copy.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "loader/loader_report.h"
#include "loader/work_directory.h"
#include "platform/env.h"

namespace ZK_CORE::DTC {

// Builds the debugger's copy of one module piece by piece in a file that mirrors the input. A copy
// begins with create, then takes the string table, symbols and copy sections, and ends with
// complete, which patches the headers and closes it. The writers share writeAt, which seeks before
// it writes, so the order of the pieces does not matter. A null file_ is the off switch: after a
// failed create or a close the writers return without output or message. The process-wide name
// list outlives the copies and deletes their files.
std::string relocatedCopyName(const std::string& inputPath) {
    // Without a dot the whole path is kept: "mod" becomes "mod.sym". With several, the last one
    // counts: "out/a.b.out" turns into "out/a.b.sym" and, after the cuts below, "a.b.sym".
    std::string name = inputPath.substr(0, inputPath.rfind('.')) + ".sym";
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t backslash = name.rfind('\\');
    if (backslash != std::string::npos) name = name.substr(backslash + 1);
    return name;
}

debug_output_names::~debug_output_names() {
    removeAll();
    removeWorkDirectoryIfEmpty();
}

void debug_output_names::removeAll() {
    for (const std::string& name : names_) ZK_CORE::platform::env().removeFile(name);
    names_.clear();
}

bool debug_output_names::add(const std::string& name) {
    if (name.empty()) return false;
    // A module loaded again rewrites the same copy; one entry deletes it. The entry moves to the
    // end, so the list ends with the copy made last.
    const auto known = std::find(names_.begin(), names_.end(), name);
    if (known != names_.end()) {
        std::rotate(known, known + 1, names_.end());
        return true;
    }
    names_.push_back(name);
    return true;
}

debug_output_names& debugOutputNames() {
    static debug_output_names names;
    return names;
}

bool relocated_copy::create(const std::string& inputPath) {
    close();
    char directory[4096];
    std::string refused;
    if (!makeWorkDirectory(directory, sizeof directory, refused)) {
        // One message, with a second line that names the refused folder and why.
        std::string text =
            loaderFormat("Outfile creation failed for infile %s\n", inputPath.c_str());
        if (!refused.empty()) text += "No work folder: " + refused + "\n";
        session_.report(text);
        return false;
    }
    const std::string name = std::string(directory) + relocatedCopyName(inputPath);
    // A new file, not the old one truncated: common Linux file systems write a file that was
    // truncated and written again out to the disk at its close, and a debugger loads modules
    // often. A missing old copy is no failure.
    ZK_CORE::platform::env().removeFile(name);
    file_ = ZK_CORE::platform::env().openPrivateFile(name.c_str(), "wb");
    if (!file_) {
        session_.report(loaderFormat("Outfile creation failed for infile %s\n", name.c_str()));
        return false;
    }
    if (!debugOutputNames().add(name)) {
        (void)close();
        session_.report(loaderFormat("Memory allocate failed for a %s\n", "debug_outfnames"));
        return false;
    }
    path_ = name;
    return true;
}

bool relocated_copy::close() {
    if (!file_) return true;
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
}

bool relocated_copy::writeAt(uint64_t offset, const uint8_t* bytes, size_t length,
                             const char* what) {
    if (!file_) return false;
    if (offset > uint64_t(LONG_MAX) || std::fseek(file_, long(offset), SEEK_SET) != 0) {
        session_.report(loaderFormat("Bad file pointer to a %s\n", what));
        return false;
    }
    if (length && std::fwrite(bytes, 1, length, file_) != length) {
        session_.report(loaderFormat("Error writing %s\n", what));
        return false;
    }
    return true;
}

bool relocated_copy::writeStringTable(const coff::coff_reader& reader) {
    const std::vector<uint8_t>& table = reader.stringTable();
    if (!file_ || table.empty()) return true;
    const size_t sizeField = coff::string_table_fields::size.width;
    if (!writeAt(reader.stringTableOffset(), table.data(), sizeField, "string count")) return false;
    return writeAt(reader.stringTableOffset() + sizeField, table.data() + sizeField,
                   table.size() - sizeField, "strings");
}

bool relocated_copy::writeSymbol(const coff::coff_reader& reader, uint64_t offset,
                                 const uint8_t* raw, const uint8_t* aux, bool replace,
                                 uint32_t finalValue) {
    if (!file_) return true;
    uint8_t entry[coff::kSymbolSize];
    std::memcpy(entry, raw, sizeof entry);
    if (replace)
        coff::storeField(entry, coff::symbol_fields::value, finalValue, reader.fileOrder());
    if (!writeAt(offset, entry, sizeof entry, "symbol")) return false;
    return !aux || writeAt(offset + coff::kSymbolSize, aux, coff::kSymbolSize, "symbol");
}

bool relocated_copy::writeCopySection(coff::coff_reader& reader, const coff::section_entry& section,
                                      symbol_lookup& symbols) {
    if (!file_) return true;
    const coff::section_header& h = section.header;
    const uint8_t* data = nullptr;
    if (!reader.bytesAt(h.dataOffset, h.size, data)) {
        session_.report(loaderFormat("Read error reading %s\n", "section"));
        return false;
    }
    std::vector<uint8_t> buffer(data, data + h.size);
    const size_t entrySize = coff::relocationSize(reader.fileFormat());
    for (uint32_t i = 0; i < h.relocationCount; ++i) {
        const uint64_t offset = uint64_t(h.relocationOffset) + uint64_t(i) * entrySize;
        const uint8_t* raw = nullptr;
        if (!reader.bytesAt(offset, entrySize, raw)) {
            session_.report(loaderFormat("Read error reading %s\n", "relocation"));
            return false;
        }
        // Written back in the file's own form, so the copy stays a file of the input's layout.
        if (!writeAt(offset, raw, entrySize, "reloc")) return false;
        const coff::relocation_entry entry =
            coff::decodeRelocation(raw, reader.fileFormat(), reader.fileOrder());
        if (entry.type != 17 || entry.symbolIndex == -1) continue;
        const relocation_symbol* symbol = symbols.lookupSymbolByIndex(entry.symbolIndex);
        if (!symbol) {
            session_.report(
                loaderFormat("Relocation symbol not found: index %d\n", int(entry.symbolIndex)));
            return false;
        }
        if (uint64_t(entry.address) + 4 > buffer.size()) {
            session_.report(loaderFormat("Relocation at 0x%lx lies outside section %s\n",
                                         static_cast<unsigned long>(entry.address),
                                         section.name.c_str()));
            return false;
        }
        uint8_t* word = buffer.data() + entry.address;
        const uint32_t value = coff::load32(word, reader.fileOrder());
        coff::store32(word, value + symbol->finalValue - symbol->rawValue, reader.fileOrder());
    }
    return writeAt(h.dataOffset, buffer.data(), buffer.size(), "section");
}

bool relocated_copy::complete(const coff::coff_reader& reader, bool hasEntryPoint,
                              uint32_t entryPoint) {
    if (!file_) return true;
    const coff::format f = reader.fileFormat();
    const coff::byte_order order = reader.fileOrder();
    const size_t optionalAt = coff::fileHeaderSize(f);
    const size_t sectionsAt = static_cast<size_t>(reader.sectionTableOffset());
    const auto& sections = reader.sections();
    const uint8_t* original = nullptr;
    const size_t length = sectionsAt + sections.size() * coff::sectionHeaderSize(f);
    if (!reader.bytesAt(0, length, original)) return true;
    // The headers are written in the input's own layout (20 or 22 bytes, 40 or 48 per section),
    // so a COFF0 or COFF1 copy is not overwritten with wider COFF2 records.
    std::vector<uint8_t> headers(original, original + length);
    if (reader.hasOptionalHeader()) {
        coff::optional_header optional = reader.optionalHeader();
        if (optional.entryPoint != 0 && hasEntryPoint) optional.entryPoint = entryPoint;
        for (const coff::section_entry& s : sections) {
            if (s.header.flags & coff::kSectionNotLoaded) continue;
            if ((s.header.flags & coff::kSectionData) && s.name == ".data")
                optional.dataStart = s.loadAddress;
            if ((s.header.flags & coff::kSectionText) && s.name == ".text")
                optional.textStart = s.loadAddress;
        }
        namespace o = coff::optional_header_fields;
        uint8_t* h = &headers[optionalAt];
        coff::storeField(h, o::entryPoint, optional.entryPoint, order);
        coff::storeField(h, o::textStart, optional.textStart, order);
        coff::storeField(h, o::dataStart, optional.dataStart, order);
    }
    const coff::section_header_layout& layout = coff::sectionHeaderLayout(f);
    for (size_t i = 0; i < sections.size(); ++i) {
        uint8_t* h = &headers[sectionsAt + i * layout.bytes];
        coff::storeField(h, layout.paddr, sections[i].loadAddress, order);
        coff::storeField(h, layout.vaddr, sections[i].runAddress, order);
    }
    const bool written = writeAt(0, headers.data(), headers.size(), "header");
    // The headers, and whatever else is still buffered, reach the file only now: a copy that
    // fails here is as incomplete as one whose write failed.
    const bool closed = close();
    if (written && !closed) session_.report(loaderFormat("Error writing %s\n", "header"));
    return written && closed;
}

}  // namespace ZK_CORE::DTC
