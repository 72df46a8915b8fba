// The section loader of the relocation engine (see section_loader.h).
#include "loader/section_loader.h"

#include <algorithm>
#include <cstring>

#include "loader/loader_report.h"
#include "platform/compiler.h"

namespace ZK_CORE::DTC {
namespace {

// Streams one section from the file to the sink through a fixed buffer and patches it on the way.
// The walker fills the buffer, applies the relocation entries that fall inside it, lets the sink
// take what it can and moves the rest to the front for the next round. Plain entries take a short
// path; the others are sorted into expression operators, pushes and fields. Entries must not point
// behind the buffer, because bytes the sink has taken cannot be patched. A section cut short by
// bad data still answers true; false means that the expression stack refused an entry.
uint64_t unitBits(const coff::section_header& header) {
    const unsigned unit = header.reserved & 0xFF;
    // Zero stands for 8-bit units, so the result is never 0 and bytesToUnits can divide by it.
    return unit == 0 ? 8 : unit;
}

void reportRelocationMessage(load_session& session, const char* format, unsigned long value,
                             const section_record& section) {
    session.reportRelocation(
        loaderFormat(format, value, section.name.c_str(), kRelocationFileText));
}

void reportFinding(load_session& session, const relocation_finding& f,
                   const section_record& section, const coff::relocation_entry& entry) {
    const char* name = section.name.c_str();
    const unsigned long address = entry.address;
    switch (f.issue) {
        case relocation_issue::notAligned:
            session.reportRelocation(loaderFormat(
                "15-bit displacement %08lx is not aligned. Located in section %s, SPC offset %08lx",
                static_cast<unsigned long>(f.value), name, address));
            break;
        case relocation_issue::overflows:
            session.reportRelocation(loaderFormat(
                "15-bit displacement %08lx overflows. Located in section %s, SPC offset %08lx",
                static_cast<unsigned long>(f.value), name, address));
            break;
        case relocation_issue::negative:
            session.reportRelocation(loaderFormat(
                "15-bit displacement %08lx is negative. Located in section %s, SPC offset %08lx",
                static_cast<unsigned long>(f.value), name, address));
            break;
        case relocation_issue::precedesBss:
            session.reportRelocation(
                loaderFormat("Q77SECT/BASE reference to section number %d precedes .bss",
                             static_cast<int>(f.value)));
            break;
        case relocation_issue::pcOverflow:
            session.reportRelocation(loaderFormat(
                "PC-relative displacement overflow. Located in %s, section %s, SPC offset %08lx",
                kRelocationFileText, name, address));
            break;
        case relocation_issue::signedOverflow:
            session.reportRelocation(
                loaderFormat("Signed 16-bit relocation out of range, value truncated. Located in "
                             "%s, section %s, SPC offset %08lx",
                             kRelocationFileText, name, address));
            break;
    }
}

// Patches one ordinary field by its type's rule and reports what the rule found; false when it
// found anything.
bool patchByRule(coff::relocation_entry& entry, const section_record& section,
                 const relocation_symbol* symbol, uint8_t* position, field_geometry geometry,
                 coff::byte_order order, uint32_t bssBase, load_session& session) {
    relocation_input in;
    in.type = entry.type;
    in.field = static_cast<uint32_t>(extractField(position, geometry, order));
    in.extra = entry.extra;
    in.width = geometry.width;
    in.symbol = symbol;
    in.loadDelta = section.loadAddress - section.header.paddr;
    in.sectionLoadAddress = section.loadAddress;
    in.bssBase = bssBase;
    relocation_findings findings;
    in.findings = &findings;
    const relocation_result result = computeRelocation(in);
    if (result.changed) insertField(position, geometry, order, result.field);
    entry.extra = result.extra;
    for (unsigned i = 0; i < findings.count; ++i)
        reportFinding(session, findings.items[i], section, entry);
    return findings.count == 0;
}

// Patches one ordinary field; false when it reported a finding. The common rule, the addition of
// the delta (nothing to find, the extra word unchanged), is done in line in the section loader's
// loop, which runs this for nearly every relocation entry.
K2_ALWAYS_INLINE bool patchField(coff::relocation_entry& entry, const section_record& section,
                                 const relocation_symbol* symbol, uint8_t* position,
                                 const field_geometry& geometry, coff::byte_order order,
                                 uint32_t bssBase, load_session& session) {
    if (entry.type < kRelocationTypeLimit && kRelocationAddsDelta[entry.type]) {
        addToField(position, geometry, order,
                   symbol ? symbol->finalValue - symbol->rawValue
                          : section.loadAddress - section.header.paddr);
        return true;
    }
    return patchByRule(entry, section, symbol, position, geometry, order, bssBase, session);
}

// Walks the section's chunks; one object per loadSection call.
class chunk_walker {
  public:
    chunk_walker(section_context& context, const section_record& section, uint32_t count)
        : context_(context),
          section_(section),
          session_(context.session),
          stack_(relocationExpressionStack()),
          order_(context.reader.targetOrder()),
          byteUnits_(unitBits(section.header) == 8),
          format_(context.reader.fileFormat()),
          fileOrder_(context.reader.fileOrder()),
          entrySize_(coff::relocationSize(format_)),
          remaining_(count) {}

    step_status run();

  private:
    // applied moves on to the next entry, waits keeps the current one for the next chunk,
    // endSection stops but loadSection still answers true, and abandon makes it answer false.
    enum class entry_outcome { applied, waits, endSection, abandon };

    // Every report of the walk goes through these, so the walk can answer whether it reported.
    void relocationMessage(const char* format, unsigned long value) {
        reported_ = true;
        reportRelocationMessage(session_, format, value, section_);
    }
    void reportRelocation(const std::string& text) {
        reported_ = true;
        session_.reportRelocation(text);
    }
    void noteStatus(bool ok) { reported_ = reported_ || !ok; }
    step_status finish() const { return reported_ ? step_status::failed : step_status::ok; }
    // The walk's answer for an error that ends the section (the reader reported it, or the
    // caller has just reported it).
    step_status ended() {
        reported_ = true;
        return step_status::failed;
    }

    bool nextEntry();
    bool fastRun(uint64_t length);
    entry_outcome handleEntry(uint64_t length, uint64_t& emitLength);
    entry_outcome fieldEntry(uint64_t offset, uint64_t length, uint64_t& emitLength);

    section_context& context_;
    const section_record& section_;
    load_session& session_;
    expression_stack& stack_;
    const coff::byte_order order_;
    const bool byteUnits_;  // the usual case: addresses count bytes
    const coff::format format_;
    const coff::byte_order fileOrder_;
    const size_t entrySize_;
    uint32_t remaining_;  // entries not yet handled, the current one included
    coff::relocation_entry entry_;
    // Entries taken from the reader and not yet decoded: the next one's bytes and their count.
    const uint8_t* run_ = nullptr;
    size_t runLeft_ = 0;
    // The symbol the fast path looked up last (the symbols do not change during a load).
    relocation_symbol cached_;
    uint8_t buffer_[kSectionChunkSize];
    uint64_t current_ = 0;  // section address of buffer_[0]
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    bool reported_ = false;
};

// Entries are taken from the reader in runs and decoded one at a time; at the end of the file
// the reader's own read reports the entry that is not there.
K2_ALWAYS_INLINE bool chunk_walker::nextEntry() {
    if (--remaining_ == 0) return true;
    if (runLeft_ == 0) {
        runLeft_ = remaining_;
        run_ = context_.reader.takeRelocations(runLeft_);
        if (runLeft_ == 0) {
            if (context_.reader.readRelocation(entry_)) return true;
            remaining_ = 0;
            return false;
        }
    }
    coff::decodeRelocation(run_, format_, fileOrder_, entry_);
    run_ += entrySize_;
    --runLeft_;
    return true;
}

step_status chunk_walker::run() {
    coff::coff_reader& reader = context_.reader;
    const coff::section_header& header = section_.header;
    current_ = header.vaddr;
    total_ = unitsToBytes(header, header.size);
    reader.startRawData(header, total_);
    if (remaining_ != 0) {
        reader.startRelocations(header);
        if (!reader.readRelocation(entry_)) return ended();
    }
    const uint32_t runDelta = section_.runAddress - header.vaddr;
    uint64_t carry = 0;
    while (done_ < total_) {
        const uint64_t chunk = std::min<uint64_t>(total_ - done_, kSectionChunkSize);
        const uint64_t wanted = chunk - carry;
        if (reader.readRawData(buffer_ + carry, wanted) != wanted) {
            reportRelocation(loaderFormat("fail to read data from section %s, file %s",
                                          section_.name.c_str(), kRelocationFileText));
            return finish();
        }
        uint64_t emitLength = chunk;
        while (remaining_ != 0) {
            if (!fastRun(chunk)) return ended();
            if (remaining_ == 0) break;
            const entry_outcome outcome = handleEntry(chunk, emitLength);
            if (outcome == entry_outcome::abandon) return step_status::abandoned;
            if (outcome == entry_outcome::endSection) return finish();
            if (outcome == entry_outcome::waits) break;
            if (!nextEntry()) return ended();
        }
        const size_t consumed = context_.sink.emit(buffer_, static_cast<size_t>(emitLength),
                                                   static_cast<uint32_t>(runDelta + current_));
        if (consumed == 0 && wanted == 0) {
            // Nothing new can arrive: the sink waits for bytes the section does not have.
            relocationMessage("incomplete record at 0x%lx at the end of section %s, file %s",
                              static_cast<unsigned long>(current_));
            return finish();
        }
        carry = chunk - consumed;
        std::memmove(buffer_, buffer_ + consumed, static_cast<size_t>(carry));
        current_ += bytesToUnits(header, consumed);
        done_ += consumed;
    }
    if (remaining_ != 0)
        relocationMessage("relocation entry at 0x%lx lies beyond the end of section %s, file %s",
                          static_cast<unsigned long>(entry_.address));
    return finish();
}

// The run of common entries from the current one on, handled without the general checks'
// detours: ordinary types of a byte-addressed section whose fields lie wholly in the chunk and
// whose symbols are known. Stops at the first other entry, which stays current for the general
// path, or once no entry remains. False when the entry after one could not be read (reported).
// The walk's state is kept in locals while the run lasts: the patches store through byte
// pointers, which the compiler must assume may change any member.
bool chunk_walker::fastRun(uint64_t length) {
    if (!byteUnits_) return true;
    const uint64_t current = current_;
    const coff::byte_order order = order_;
    const coff::format format = format_;
    const coff::byte_order fileOrder = fileOrder_;
    const size_t entrySize = entrySize_;
    const uint32_t sectionDelta = section_.loadAddress - section_.header.paddr;
    // The current entry, field by field.
    uint32_t address = entry_.address;
    int32_t index = entry_.symbolIndex;
    uint16_t extra = entry_.extra;
    uint16_t type = entry_.type;
    uint32_t remaining = remaining_;
    const uint8_t* run = run_;
    size_t runLeft = runLeft_;
    int32_t cachedIndex = -1;  // cached_ holds this symbol
    uint32_t cachedDelta = 0;
    bool read = true;
    for (;;) {
        if (address < current || type >= kRelocationTypeLimit) break;
        const field_geometry g = kRelocationGeometry[type];
        const uint64_t offset = address - current;
        if (g.width == 0 || offset + g.container / 8 > length) break;
        uint32_t delta = sectionDelta;
        const relocation_symbol* symbol = nullptr;
        if (index != -1) {
            if (index != cachedIndex) {
                const relocation_symbol* found = context_.symbols.lookupSymbolByIndex(index);
                if (!found) break;
                cached_ = *found;
                cachedIndex = index;
                cachedDelta = found->finalValue - found->rawValue;
            }
            symbol = &cached_;
            delta = cachedDelta;
        }
        uint8_t* position = buffer_ + offset;
        if (kRelocationAddsDelta[type]) {
            // The common rule, in line: nothing to find, the extra word unchanged.
            addToField(position, g, order, delta);
        } else {
            entry_ = {address, index, extra, type};
            noteStatus(patchByRule(entry_, section_, symbol, position, g, order, context_.bssBase,
                                   session_));
            extra = entry_.extra;
        }
        if (--remaining == 0) break;
        coff::relocation_entry next;
        if (runLeft == 0) {
            runLeft = remaining;
            run = context_.reader.takeRelocations(runLeft);
        }
        if (runLeft != 0) {
            coff::decodeRelocation(run, format, fileOrder, next);
            run += entrySize;
            --runLeft;
        } else if (!context_.reader.readRelocation(next)) {  // reports the missing entry
            read = false;
            remaining = 0;
            break;
        }
        address = next.address;
        index = next.symbolIndex;
        extra = next.extra;
        type = next.type;
    }
    entry_ = {address, index, extra, type};
    remaining_ = remaining;
    run_ = run;
    runLeft_ = runLeft;
    return read;
}

chunk_walker::entry_outcome chunk_walker::handleEntry(uint64_t length, uint64_t& emitLength) {
    const coff::section_header& header = section_.header;
    const uint64_t chunkEnd = current_ + (byteUnits_ ? length : bytesToUnits(header, length));
    if (entry_.address >= chunkEnd) return entry_outcome::waits;
    if (entry_.address < current_) {
        relocationMessage(
            "relocation entry at 0x%lx lies before the data already loaded of section %s, file %s",
            static_cast<unsigned long>(entry_.address));
        return entry_outcome::endSection;
    }
    const uint64_t units = entry_.address - current_;
    const uint64_t offset = byteUnits_ ? units : unitsToBytes(header, units);
    if (isExpressionOperator(entry_.type))
        return stack_.applyOperator(entry_, session_) ? entry_outcome::applied
                                                      : entry_outcome::abandon;
    if (isExpressionPush(entry_.type)) {
        const step_status pushed = stack_.pushOperand(entry_, section_.name, section_.loadAddress,
                                                      context_.symbols, session_);
        if (pushed == step_status::abandoned) return entry_outcome::abandon;
        noteStatus(pushed == step_status::ok);
        return entry_outcome::applied;
    }
    return fieldEntry(offset, length, emitLength);
}

chunk_walker::entry_outcome chunk_walker::fieldEntry(uint64_t offset, uint64_t length,
                                                     uint64_t& emitLength) {
    const bool expression = isExpressionFieldEntry(entry_.type);
    const field_geometry g =
        expression ? expressionGeometry(entry_.symbolIndex) : relocationGeometry(entry_.type);
    if (!expression && g.width == 0) {
        relocationMessage("illegal relocation type 0%o found in section %s, file %s",
                          static_cast<unsigned long>(entry_.type));
        return entry_outcome::endSection;
    }
    if (!geometryValid(g)) {
        relocationMessage("bad field geometry in relocation type 0%o found in section %s, file %s",
                          static_cast<unsigned long>(entry_.type));
        return entry_outcome::endSection;
    }
    if (offset + g.container / 8 > length) {
        if (done_ + length >= total_) {
            relocationMessage(
                "relocation field at 0x%lx extends beyond the end of section %s, file %s",
                static_cast<unsigned long>(entry_.address));
            return entry_outcome::endSection;
        }
        emitLength = offset;  // the field is patched at the start of the next chunk
        return entry_outcome::waits;
    }
    uint8_t* position = buffer_ + offset;
    const coff::byte_order order = order_;
    if (entry_.type == kExprPushField || entry_.type == kExprPushSignedField)
        return stack_.pushField(position, entry_, order) ? entry_outcome::applied
                                                         : entry_outcome::abandon;
    if (expression) {
        bool truncated = false;
        if (!stack_.storeField(position, entry_, order, truncated, session_))
            return entry_outcome::abandon;
        if (truncated)
            relocationMessage("relocation value truncated at 0x%lx in section %s, file %s",
                              static_cast<unsigned long>(entry_.address));
        return entry_outcome::applied;
    }
    const relocation_symbol* symbol = nullptr;
    if (entry_.symbolIndex != -1) {
        symbol = context_.symbols.lookupSymbolByIndex(entry_.symbolIndex);
        if (!symbol) {
            reportRelocation(
                loaderFormat("relocation symbol not found: index %ld, section %s, file %s",
                             long(entry_.symbolIndex), section_.name.c_str(), kRelocationFileText));
            entry_.symbolIndex = -1;
        }
    }
    noteStatus(
        patchField(entry_, section_, symbol, position, g, order, context_.bssBase, session_));
    return entry_outcome::applied;
}

}  // namespace

step_status loadSection(section_context& context, const section_record& section,
                        uint32_t relocationCount) {
    chunk_walker walker(context, section, relocationCount);
    return walker.run();
}

uint64_t unitsToBytes(const coff::section_header& header, uint64_t units) {
    return units * unitBits(header) / 8;
}

uint64_t bytesToUnits(const coff::section_header& header, uint64_t bytes) {
    // Rounds down: with 16-bit units, 3 bytes are 1 unit.
    return bytes * 8 / unitBits(header);
}

bool applyRelocation(coff::relocation_entry& entry, const section_record& section,
                     const relocation_symbol* symbol, uint8_t* position,
                     const field_geometry& geometry, coff::byte_order order, uint32_t bssBase,
                     load_session& session) {
    return patchField(entry, section, symbol, position, geometry, order, bssBase, session);
}

}  // namespace ZK_CORE::DTC
