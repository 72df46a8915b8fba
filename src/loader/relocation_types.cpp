// Geometry tables and arithmetic of the relocation types (see relocation_types.h).
#include "loader/relocation_types.h"

#include <array>
#include <initializer_list>

namespace ZK_CORE::DTC {
namespace {

// Defines where the field of a relocation type lies and how its patched value is computed. Two
// tables indexed by type are built at compile time, one of field geometries and one of function
// pointers, and are exported under the names the header declares. A computation gets one
// relocation_input and hands back the new field and extra word; problems go through note into the
// caller's findings and do not stop it. Nothing here keeps state between calls.
constexpr unsigned kTypeLimit = kRelocationTypeLimit;

struct geometry_table {
    std::array<field_geometry, kTypeLimit> entries{};
};

constexpr void setWidth(geometry_table& t, unsigned width, std::initializer_list<unsigned> types) {
    for (unsigned type : types) t.entries[type].width = width;
}
constexpr void setWidthRange(geometry_table& t, unsigned width, unsigned first, unsigned last) {
    for (unsigned type = first; type <= last; ++type) t.entries[type].width = width;
}
constexpr void setOffset(geometry_table& t, unsigned offset,
                         std::initializer_list<unsigned> types) {
    for (unsigned type : types) t.entries[type].offset = offset;
}
constexpr void setContainer(geometry_table& t, unsigned bits, unsigned first, unsigned last) {
    for (unsigned type = first; type <= last; ++type) t.entries[type].container = bits;
}

constexpr geometry_table buildGeometry() {
    geometry_table t;
    setWidth(t, 1, {52, 53});
    setWidth(t, 4, {144});
    setWidth(t, 5, {145, 146});
    setWidth(t, 6, {147});
    setWidth(t, 7, {112, 120, 122});
    setWidth(t, 8, {14, 15, 18, 29, 40, 49, 88, 89, 93, 96, 99, 104, 136, 138, 140, 142});
    setWidth(t, 9, {123});
    setWidth(t, 10, {83});
    setWidth(t, 12, {113, 148});
    setWidthRange(t, 15, 56, 71);
    setWidth(t, 16, {16, 19, 25, 27, 32, 33, 41, 42,  44,  45,  50,  84,
                     85, 87, 90, 94, 95, 97, 98, 137, 139, 141, 143, 149});
    setWidthRange(t, 16, 100, 103);
    setWidth(t, 18, {128, 129, 132});
    setWidth(t, 19, {80, 81, 86});
    setWidth(t, 21, {82, 130, 131});
    setWidth(t, 24, {5, 21, 22, 23, 43, 91, 124});
    setWidth(t, 32, {6, 17, 20, 24, 26, 28, 79});

    setOffset(t, 1, {120});
    setOffset(t, 4, {80, 81, 86, 122, 123, 144, 148});
    setOffset(t, 5, {128, 129, 132});
    setOffset(t, 7, {82, 84, 85, 87, 112, 130, 131});
    setOffset(t, 13, {83});
    setOffset(t, 16, {113});
    setOffset(t, 22, {53, 56, 57, 58, 59, 64, 65, 66, 67});

    // Default container: the width rounded up to whole bytes, so 15 gives 16 and 21 gives 24. This
    // overwrites each entry and must come before the exceptions below. Type 82 shows why they
    // exist: 21 bits at offset 7 reach to bit 28, so it gets 32.
    for (auto& g : t.entries) g.container = (g.width + 7) / 8 * 8;
    for (unsigned type : {136, 138, 140, 142}) setContainer(t, 8, type, type);
    for (unsigned type : {122, 123, 137, 139, 141, 143, 149}) setContainer(t, 16, type, type);
    for (unsigned type : {22, 23, 43, 95, 100, 112, 113}) setContainer(t, 32, type, type);
    setContainer(t, 32, 80, 87);
    setContainer(t, 32, 128, 132);
    setContainer(t, 64, 52, 53);
    setContainer(t, 64, 56, 71);
    for (auto& g : t.entries)
        if (g.width == 0) g = field_geometry{};
    return t;
}

// Built at compile time: looked up once per relocation entry.
constexpr geometry_table kGeometry = buildGeometry();

int32_t asSigned(uint32_t value) { return static_cast<int32_t>(value); }

// Final minus raw value of the symbol, or the section's load delta without one.
uint32_t deltaOf(const relocation_input& in) {
    return in.symbol ? in.symbol->finalValue - in.symbol->rawValue : in.loadDelta;
}

// Arithmetic right shift of a 32-bit value (two's complement, whatever the compiler does).
int32_t shiftRight(int32_t value, unsigned count) {
    // Rounds towards minus infinity: for -5 shifted by 1, ~(-5) is 4, 4 >> 1 is 2, and ~2 is -3.
    return value >= 0 ? value >> count : ~(~value >> count);
}

void note(const relocation_input& in, relocation_issue issue, uint32_t value) {
    if (in.findings) in.findings->add(issue, value);
}

relocation_result changedTo(uint32_t field, uint16_t extra) {
    relocation_result r;
    r.field = field;
    r.extra = extra;
    r.changed = true;
    return r;
}

// Types 80, 81, 86: a 15-bit displacement scaled by the addressing mode in the low bits.
relocation_result sectionBase(const relocation_input& in) {
    const uint32_t value = in.field;
    const uint32_t mode = value & 7;
    // Modes 6 and 7 scale by 4, modes 0, 4 and 5 by 2, modes 1 to 3 by 1. The displacement is
    // unscaled first so that address differences can be added to it.
    const unsigned scale = mode >= 6 ? 2 : (mode == 0 || mode >= 4) ? 1 : 0;
    uint32_t offset = (value >> 4) << scale;
    relocation_result r = changedTo(0, in.extra);
    const relocation_symbol* s = in.symbol;
    // Types 80 and 86 measure from .bss; type 81, and symbols without a positive section number,
    // just add the delta. This test must come first, since the next branch reads s without a null
    // check.
    if ((in.type == 80 || in.type == 86) && !s) {
        offset += in.sectionLoadAddress - in.bssBase;
    } else if ((in.type == 80 || in.type == 86) && s->section >= 1) {
        const uint32_t base = in.type == 80 ? s->finalValue : s->sectionLoadAddress;
        const uint32_t term = base - in.bssBase;
        if (asSigned(term) < 0) note(in, relocation_issue::precedesBss, uint32_t(s->section));
        offset += term;
    } else {
        offset += deltaOf(in);
    }
    // Worked through: field 0x106 has mode 6 and displacement 0x10, which is 0x40 unscaled; a term
    // of 0x20 makes 0x60, scaled back 0x18, and the stored field is 0x186.
    const int32_t scaled = shiftRight(asSigned(offset), scale);
    if ((scale == 1 && (offset & 1)) || (scale == 2 && (offset & 3)))
        note(in, relocation_issue::notAligned, offset);
    if (scaled > 32767)
        note(in, relocation_issue::overflows, uint32_t(scaled));
    else if (scaled < 0)
        note(in, relocation_issue::negative, uint32_t(scaled));
    r.field = ((uint32_t(scaled) & 0x7FFF) << 4) | (value & 0x0FF8000F);
    return r;
}

void checkPcRelative(const relocation_input& in, uint32_t value) {
    if (!in.symbol || in.symbol->section == 0) return;
    // The value fits when its sign bit in the field and the bits above it agree, which leaves 0 or
    // -1. With 21 bits, 0x100000 shifted by 20 gives 1 and is reported.
    const int32_t high = shiftRight(asSigned(value), in.width - 1);
    if (high != 0 && high != -1) note(in, relocation_issue::pcOverflow, value);
}

// Types 82, 83, 112, 113: PC-relative displacements counted in 32-bit words.
relocation_result wordPcRelative(const relocation_input& in) {
    // Without a symbol the delta must be 0: deltaOf would answer loadDelta and cancel the
    // section's own move.
    const uint32_t delta = in.symbol ? deltaOf(in) : 0;
    // A displacement of 8 words is 32 bytes; with the section moved by 0x100 and the symbol by
    // 0x140 it becomes 32 - 256 + 320 = 96 bytes, or 24 words.
    const uint32_t bytes = uint32_t(signExtend(in.field, in.width)) * 4 - in.loadDelta + delta;
    const uint32_t value = uint32_t(shiftRight(asSigned(bytes), 2));
    relocation_result r = changedTo(value, in.extra);
    checkPcRelative(in, value);
    return r;
}

// Types 18 to 21: PC-relative displacements counted in bytes.
relocation_result bytePcRelative(const relocation_input& in) {
    const uint32_t delta = in.symbol ? deltaOf(in) : 0;
    const uint32_t value = uint32_t(signExtend(in.field, in.width)) - in.loadDelta + delta;
    relocation_result r = changedTo(value, in.extra);
    checkPcRelative(in, value);
    return r;
}

relocation_result addDelta(const relocation_input& in) {
    return changedTo(in.field + deltaOf(in), in.extra);
}

// Type 85: the high half of a 32-bit constant; the low half rides in the extra word.
relocation_result highHalf(const relocation_input& in) {
    // The halves are joined so that a carry from the low one gets through: field 0x8000, extra
    // 0xFFF0 and delta 0x20 give 0x80010010, so the field becomes 0x8001 and the extra word
    // 0x0010.
    const uint32_t sum = (in.field << 16) + deltaOf(in) + in.extra;
    return changedTo(sum >> 16, static_cast<uint16_t>(sum));
}

// Type 87: a signed 16-bit constant.
relocation_result signed16(const relocation_input& in) {
    // Added in 64 bits so that the range test sees the true sum: 0x7FF0 plus 0x20 is 32784, which
    // is reported and stored as 0x8010.
    const int64_t result = signExtend(in.field, 16) + int64_t(asSigned(deltaOf(in)));
    relocation_result r = changedTo(uint32_t(result), in.extra);
    if (result < -32768 || result > 32767)
        note(in, relocation_issue::signedOverflow, uint32_t(result));
    return r;
}

// Type 40: a 7-bit value kept in the extra word, beside the field's top bit.
relocation_result sevenBit(const relocation_input& in) {
    // The field's own low seven bits are ignored: with extra 5, delta 3 and field 0x80, the new
    // extra word is 8 and the field 0x88.
    const uint16_t extra = static_cast<uint16_t>(in.extra + (deltaOf(in) & 0xFFFF));
    return changedTo((extra & 127u) + (in.field & 128u), extra);
}

relocation_result unchanged(const relocation_input& in) {
    relocation_result r;
    r.field = in.field;
    r.extra = in.extra;
    return r;
}

using compute_fn = relocation_result (*)(const relocation_input&);

struct rule_table {
    std::array<compute_fn, kTypeLimit> rules{};
};

constexpr rule_table buildRules() {
    rule_table t;
    for (auto& rule : t.rules) rule = &unchanged;
    for (unsigned type : {5, 6, 15, 16, 17, 32}) t.rules[type] = &addDelta;
    for (unsigned type : {18, 19, 20, 21}) t.rules[type] = &bytePcRelative;
    t.rules[40] = &sevenBit;
    // The Q77 types come last: they take precedence over any generic meaning of their number.
    for (unsigned type : {80, 81, 86}) t.rules[type] = &sectionBase;
    for (unsigned type : {82, 83, 112, 113}) t.rules[type] = &wordPcRelative;
    t.rules[84] = &addDelta;
    t.rules[85] = &highHalf;
    t.rules[87] = &signed16;
    return t;
}

constexpr rule_table kRules = buildRules();

// Which types' rule is the plain addition of the delta, read off the rule table itself.
constexpr std::array<bool, kTypeLimit> buildAddsDelta() {
    std::array<bool, kTypeLimit> adds{};
    for (unsigned type = 0; type < kTypeLimit; ++type) adds[type] = kRules.rules[type] == &addDelta;
    return adds;
}

}  // namespace

const std::array<field_geometry, kRelocationTypeLimit> kRelocationGeometry = kGeometry.entries;

const std::array<relocation_rule, kRelocationTypeLimit> kRelocationRules = kRules.rules;

const std::array<bool, kRelocationTypeLimit> kRelocationAddsDelta = buildAddsDelta();

// Makes the file-local function reachable from the header, where computeRelocation falls back on
// it for types outside the table.
relocation_result unchangedRelocation(const relocation_input& in) { return unchanged(in); }

}  // namespace ZK_CORE::DTC
