// The relocation engine's section loader: reads one section's raw data in chunks of at most 4096
// bytes, applies every relocation entry that falls into a chunk (ordinary types through the
// relocation table, types 0x4000 and above through the expression stack) and hands the patched
// bytes to a sink. A field that straddles a chunk end is carried to the front of the next chunk.
// Every entry is checked against the data at hand: entries before the data already emitted,
// fields beyond the section's end and malformed geometry end the section with a message, so a
// file cannot make the loader touch memory outside its buffer. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "loader/coff_reader.h"
#include "loader/expression_stack.h"
#include "loader/load_session.h"

namespace ZK_CORE::DTC {

// The section being loaded.
struct section_record {
    std::string name;
    uint32_t runAddress = 0;
    uint32_t loadAddress = 0;
    uint32_t loadMinusBss = 0;
    coff::section_header header;
};

// Receives relocated section bytes; answers how many it consumed (fewer hands the rest back, to
// be placed in front of the next chunk).
class section_sink {
  public:
    virtual ~section_sink() = default;
    virtual size_t emit(const uint8_t* bytes, size_t length, uint32_t address) = 0;
};

struct section_context {
    coff::coff_reader& reader;
    symbol_lookup& symbols;
    section_sink& sink;
    load_session& session;
    uint32_t bssBase = 0;
};

constexpr size_t kSectionChunkSize = 4096;
// The file text that relocation messages name.
constexpr const char* kRelocationFileText = "input";

// Relocates and emits one section. Answers ok when nothing was reported; failed when something
// was (a finding after which the value is still stored, or an error that ended the section);
// abandoned when the load must stop (an internal error of the expression stack).
step_status loadSection(section_context& context, const section_record& section,
                        uint32_t relocationCount);

// Patches one ordinary field at `position` (the container lies in the caller's buffer). Reports
// what the computation found through `session` and answers false when it reported; the patched
// value is stored in every case.
bool applyRelocation(coff::relocation_entry& entry, const section_record& section,
                     const relocation_symbol* symbol, uint8_t* position,
                     const field_geometry& geometry, coff::byte_order order, uint32_t bssBase,
                     load_session& session);

// Bytes of `units` section address units, and back (0 and 8 bits per unit mean bytes).
uint64_t unitsToBytes(const coff::section_header& header, uint64_t units);
uint64_t bytesToUnits(const coff::section_header& header, uint64_t bytes);

}  // namespace ZK_CORE::DTC
