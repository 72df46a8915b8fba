// The relocation types of the Q77 family and the generic COFF types as data plus pure functions:
// the field geometry of every type, and the computation of a patched field from the field as read,
// the symbol and the section. Findings (misaligned or overflowing values) are answered, never
// printed; the section loader turns them into messages. Any thread.
#pragma once

#include <array>
#include <cstdint>

#include "loader/field_access.h"

namespace ZK_CORE::DTC {

constexpr unsigned kRelocationTypeLimit = 150;
// The geometry tables, indexed by type (below kRelocationTypeLimit).
extern const std::array<field_geometry, kRelocationTypeLimit> kRelocationGeometry;

// The geometry of an ordinary relocation type; width 0 for a type outside the tables. Inline:
// it is looked up once per relocation entry.
inline field_geometry relocationGeometry(uint16_t type) {
    return type < kRelocationTypeLimit ? kRelocationGeometry[type] : field_geometry{};
}

// What the loader knows of a relocation's symbol.
struct relocation_symbol {
    uint32_t finalValue = 0;
    uint32_t rawValue = 0;
    uint32_t sectionLoadAddress = 0;  // load address of the symbol's section, 0 for none
    int32_t section = 0;              // -1 for an undefined symbol
};

enum class relocation_issue {
    notAligned,     // 15-bit displacement not aligned to its scale (value: the offset)
    overflows,      // 15-bit displacement above 32767 (value: the scaled offset)
    negative,       // 15-bit displacement below 0 (value: the scaled offset)
    precedesBss,    // section/base reference before .bss (value: the symbol's section number)
    pcOverflow,     // PC-relative displacement does not fit the field
    signedOverflow  // signed 16-bit result out of range, truncated
};

struct relocation_finding {
    relocation_issue issue;
    uint32_t value;
};

// What a computation found, in the order found (at most three).
struct relocation_findings {
    unsigned count = 0;
    relocation_finding items[3];

    void add(relocation_issue issue, uint32_t value) {
        if (count < 3) items[count++] = {issue, value};
    }
};

struct relocation_input {
    uint16_t type = 0;
    uint32_t field = 0;                         // the field as extracted (right-aligned)
    uint16_t extra = 0;                         // the entry's extra word
    unsigned width = 0;                         // field width in bits
    const relocation_symbol* symbol = nullptr;  // null: relative to the section itself
    uint32_t loadDelta = 0;                     // the section's load address minus its paddr
    uint32_t sectionLoadAddress = 0;            // the section's load address
    uint32_t bssBase = 0;                       // final value of ".bss"
    relocation_findings* findings = nullptr;    // receives what the computation found
};

// Small enough to come back in registers: computed once per relocation entry.
struct relocation_result {
    uint32_t field = 0;  // to insert (the insertion keeps the low `width` bits)
    uint16_t extra = 0;
    bool changed = false;  // false: the field is left as it was
};

using relocation_rule = relocation_result (*)(const relocation_input&);
// The computation of each type, indexed by type (below kRelocationTypeLimit).
extern const std::array<relocation_rule, kRelocationTypeLimit> kRelocationRules;
// True for the types whose rule only adds the delta to the field (the absolute addresses, the most
// common relocations): the section loader does that addition in line. Indexed by type.
extern const std::array<bool, kRelocationTypeLimit> kRelocationAddsDelta;
// Leaves the field alone (types without arithmetic of their own).
relocation_result unchangedRelocation(const relocation_input& in);

// The patched field of an ordinary relocation (a type whose geometry has a nonzero width).
inline relocation_result computeRelocation(const relocation_input& in) {
    return in.type < kRelocationTypeLimit ? kRelocationRules[in.type](in) : unchangedRelocation(in);
}

}  // namespace ZK_CORE::DTC
