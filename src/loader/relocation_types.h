// The relocation types of the Q77 family and the generic COFF types as data plus pure functions:
// the field geometry of every type, and the computation of a patched field from the field as read,
// the symbol and the section. Findings (misaligned or overflowing values) are answered, never
// printed; the section loader turns them into messages. Any thread.
#pragma once

#include <cstdint>

#include "loader/field_access.h"

namespace ZK_CORE::DTC {

// The geometry of an ordinary relocation type; width 0 for a type outside the tables.
field_geometry relocationGeometry(uint16_t type);

// What the loader knows of a relocation's symbol.
struct relocation_symbol {
    uint32_t finalValue = 0;
    uint32_t rawValue = 0;
    uint32_t sectionLoadAddress = 0;  // load address of the symbol's section, 0 for none
    int32_t section = 0;              // -1 for an undefined symbol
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

struct relocation_result {
    uint32_t field = 0;  // to insert (the insertion keeps the low `width` bits)
    uint16_t extra = 0;
    bool changed = false;  // false: the field is left as it was
    unsigned findingCount = 0;
    relocation_finding findings[3] = {};

    void add(relocation_issue issue, uint32_t value) {
        if (findingCount < 3) findings[findingCount++] = {issue, value};
    }
};

// The patched field of an ordinary relocation (a type whose geometry has a nonzero width).
relocation_result computeRelocation(const relocation_input& in);

}  // namespace ZK_CORE::DTC
