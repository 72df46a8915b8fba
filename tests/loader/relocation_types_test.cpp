// Relocation types, from worked cases computed by hand from the relocation tables: each case
// patches one field of a module's section through the loader (the field before, the value of the
// symbol the entry names, the field after, the message), and a few cases of the arithmetic alone
// need inputs that a module cannot set up in one line (.bss base, the section's own load address).
#include "loader/relocation_types.h"

#include <optional>

#include <gtest/gtest.h>

#include "loader_fixture.h"

using k2::relocation_issue;
using k2test::coff_builder;

namespace {

// The messages the checks print, at section offset 4 of ".text".
const std::string kPcOverflow =
    "PC-relative displacement overflow. Located in input, section .text, SPC offset 00000004";
const std::string kSigned16 =
    "Signed 16-bit relocation out of range, value truncated. Located in input, section .text, SPC "
    "offset 00000004";
std::string fifteenBit(const char* value, const char* what) {
    return std::string("15-bit displacement ") + value + " " + what +
           ". Located in section .text, SPC offset 00000004";
}

struct reloc_case {
    uint16_t type;
    uint32_t before;                // the 32-bit word at section offset 4, in the target's order
    std::optional<uint32_t> value;  // the external the entry names; none: section-relative
    uint32_t after;                 // that word once loaded
    std::string message;            // the one message printed, or none
    uint16_t extra = 0;             // the entry's extra word
};

// Little-endian target. A container narrower than 32 bits is the low end of the word; the bits of
// the word outside the field (0xA5.., 0xFF.., 0xF0..) must come through unchanged.
const reloc_case kLittleEndianCases[] = {
    // Generic types: the symbol's value added.
    {6, 0xFFFFFFF0, 0x30, 0x00000020, ""},
    {17, 0x00000100, 0x5000, 0x00005100, ""},
    {5, 0xA5FFFFFF, 2, 0xA5000001, ""},  // 24-bit container: the top byte is not in it
    {15, 0xA5A5A5FF, 1, 0xA5A5A500, ""},
    {16, 0xA5A5FFFF, 1, 0xA5A50000, ""},
    {32, 0xA5A50010, 5, 0xA5A50015, ""},
    // Generic PC-relative types, in bytes: the sign-extended field plus the symbol.
    {18, 0xA5A5A5FE, 0x20, 0xA5A5A51E, ""},
    {19, 0xA5A57000, 0x2000, 0xA5A59000, kPcOverflow},
    {20, 0xFFFFFFFC, 0x10, 0x0000000C, ""},
    {21, 0xA5FFFFF0, 0x10, 0xA5000000, ""},
    // 40: the extra word takes the symbol, its low 7 bits replace the field's.
    {40, 0xA5A5A5FF, 3, 0xA5A5A588, "", 5},
    // Types without arithmetic leave the field alone, whatever the symbol.
    {14, 0x12345678, 0x100, 0x12345678, ""},
    {52, 0x12345678, 0x100, 0x12345678, ""},
    {149, 0x12345678, 0x100, 0x12345678, ""},
    // 84, 85, 87: 16 bits at bit 7.
    {84, 0xFF891A7F, 0x10, 0xFF89227F, ""},
    {85, 0xFF891A7F, 0x18000, 0xFF891B7F, "", 0x8000},    // the extra word's carry
    {87, 0x003FF800, 0x20, 0x00400800, kSigned16},        // 0x8010 stored truncated
    {87, 0x007FFF80, 1, 0x00000000, ""},                  // -1 + 1
    {87, 0x003FF800, 0xF, 0x003FFF80, ""},                // 0x7FFF, the highest that fits
    {87, 0x003FF800, 0x10, 0x00400000, kSigned16},        // 0x8000, one above it
    {87, 0x00400080, 0xFFFFFFFF, 0x00400000, ""},         // -32768, the lowest that fits
    {87, 0x00400000, 0xFFFFFFFF, 0x003FFF80, kSigned16},  // -32769, one below it
    // PC-relative in 32-bit words.
    {82, 0xFFFFFFFF, 0x40, 0xF00007FF, ""},             // 21 bits at 7: (-4 + 0x40) >> 2
    {83, 0x003FE000, 0x1000, 0x003FE000, kPcOverflow},  // 10 bits at 13: 0x5FF does not fit
    {83, 0x003FE000, std::nullopt, 0x003FE000, ""},     // section-relative: never checked
    {112, 0x00003F80, 8, 0x00000080, ""},               // 7 bits at 7: (-4 + 8) >> 2
    {113, 0xF001FFFF, 0x40, 0xF011FFFF, ""},            // 12 bits at 16: (4 + 0x40) >> 2
    // 15-bit scaled displacements, 19 bits at bit 4: mode in the low 3 bits, then the offset.
    {81, 0x00000160, 2, 0x00000160, fifteenBit("00000006", "is not aligned")},  // mode 6: 6 >> 2
    {81, 0xFF801040, 1, 0xFF801040, fifteenBit("00000021", "is not aligned")},  // mode 4: odd
    {81, 0x007FFF10, 1, 0x00000010, fifteenBit("00008000", "overflows")},       // stores 0
    {81, 0x007FFE10, 1, 0x007FFF10, ""},  // 0x7FFF, the highest that fits
    {81, 0x00000110, 0xFFFFFFFE, 0x007FFF10, fifteenBit("ffffffff", "is negative")},
    {80, 0x00000400, 0x10, 0x00000C00, ""},  // undefined symbol: its value added, mode 0
    {86, 0x00000250, 4, 0x00000450, ""},     // the same for 86, mode 5
};

// Big-endian target: the container is read most significant byte first, so a narrower one is
// the high end of the word.
const reloc_case kBigEndianCases[] = {
    {5, 0xFFFFFFA5, 2, 0x000001A5, ""},
    {16, 0xFFFFA5A5, 1, 0x0000A5A5, ""},
    {84, 0xFF891A7F, 0x10, 0xFF89227F, ""},
    {81, 0x007FFF10, 1, 0x00000010, fifteenBit("00008000", "overflows")},
};

std::vector<uint8_t> word(uint32_t value, bool big) {
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i) bytes[big ? 3 - i : i] = uint8_t(value >> (8 * i));
    return bytes;
}

class RelocationCases : public LoaderTest {
  protected:
    // Loads a 16-byte .text whose word at 4 carries the case's relocation; checks the words
    // around it, the patched word and the message.
    void check(const reloc_case& c, bool big) {
        SCOPED_TRACE("type " + std::to_string(c.type) + (big ? ", big-endian" : ""));
        k2::map_symbol_table table;
        table.insert("_ext", c.value.value_or(0));
        coff_builder b(2);
        b.absolute();
        b.bigEndianTarget(big);
        std::vector<uint8_t> data = word(0x11111111, big);
        for (uint32_t w : {c.before, 0xA5A5A5A5u, 0xA5A5A5A5u}) {
            const auto bytes = word(w, big);
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
        const int text = b.section(".text", k2test::kText, data, 0);
        const int ext = b.symbol("_ext", 0, 0, k2test::kClassExternal);
        b.relocation(text, 4, c.value ? ext : -1, c.type, c.extra);
        k2::memory_target loaded;
        EXPECT_EQ(loadBytes(b.bytes(), &loaded, table), c.message.empty() ? 0u : 1u);
        EXPECT_EQ(allMessages(), c.message.empty() ? "" : c.message + "|");
        std::vector<uint8_t> expected = data;
        const auto after = word(c.after, big);
        std::copy(after.begin(), after.end(), expected.begin() + 4);
        EXPECT_EQ(loaded.bytes(0, 16), expected);
    }
};

}  // namespace

TEST_F(RelocationCases, LittleEndianTarget) {
    for (const reloc_case& c : kLittleEndianCases) check(c, false);
}

TEST_F(RelocationCases, BigEndianTarget) {
    for (const reloc_case& c : kBigEndianCases) check(c, true);
}

// A type outside the tables ends the section: it is neither relocated nor emitted.
TEST_F(RelocationCases, IllegalTypesEndTheSection) {
    const std::pair<uint16_t, const char*> cases[] = {
        {7, "07"}, {0, "00"}, {30, "036"}, {150, "0226"}, {0x3FFF, "037777"}};
    for (const auto& [type, octal] : cases) {
        SCOPED_TRACE(type);
        coff_builder b(2);
        b.absolute();
        const int text = b.section(".text", k2test::kText, k2test::le32({0, 0x12345678}), 0);
        b.relocation(text, 4, -1, type);
        k2::memory_target loaded;
        k2::map_symbol_table table;
        EXPECT_EQ(loadBytes(b.bytes(), &loaded, table), 1u);
        EXPECT_EQ(allMessages(), std::string("illegal relocation type ") + octal +
                                     " found in section .text, file input|");
        EXPECT_EQ(loaded.writes(), 0u);
    }
}

namespace {

struct compute_case {
    const char* what;
    uint16_t type;
    uint32_t field;
    uint16_t extra;
    bool hasSymbol;
    k2::relocation_symbol symbol;
    uint32_t loadDelta, sectionLoad, bss;
    uint32_t expectField;
    uint16_t expectExtra;
    std::vector<std::pair<relocation_issue, uint32_t>> findings;
};

const k2::relocation_symbol sym(uint32_t finalValue, uint32_t raw, int32_t section = 1,
                                uint32_t sectionLoad = 0) {
    return {finalValue, raw, sectionLoad, section};
}

const compute_case kComputeCases[] = {
    {"81 without symbol adds the load delta", 81, 0x21, 0, false, {}, 0x10, 0, 0, 0x121, 0, {}},
    {"80 section-relative", 80, 0x40, 0, false, {}, 0, 0x100, 0x80, 0x440, 0, {}},
    {"80 symbol before .bss",
     80,
     0x40,
     0,
     true,
     sym(0x60, 0, 2),
     0,
     0,
     0x80,
     0x7FF40,
     0,
     {{relocation_issue::precedesBss, 2}, {relocation_issue::negative, uint32_t(-12)}}},
    {"86 symbol's section base",
     86,
     0x25,
     0,
     true,
     sym(0, 0, 1, 0x1000),
     0,
     0,
     0x800,
     0x4025,
     0,
     {}},
    {"86 section-relative", 86, 0x25, 0, false, {}, 0, 0x900, 0x800, 0x825, 0, {}},
    {"83 section-relative never overflows", 83, 0x1FF, 0, false, {}, 0xFFFFF000, 0, 0, 1535, 0, {}},
    {"113 absolute symbol is not checked",
     113,
     0x7FF,
     0,
     true,
     sym(0x10000, 0, 0),
     0,
     0,
     0,
     0x47FF,
     0,
     {}},
    {"6 adds the symbol's delta", 6, 0xFFFFFFF0, 0, true, sym(0x30, 0x10), 0, 0, 0, 0x10, 0, {}},
    {"17 section-relative adds the load delta",
     17,
     0x100,
     0,
     false,
     {},
     0x5000,
     0,
     0,
     0x5100,
     0,
     {}},
    {"18 PC-relative in bytes", 18, 0xFE, 0, true, sym(0x20, 0), 0x10, 0, 0, 14, 0, {}},
    {"21 section-relative", 21, 0x10, 0, false, {}, 0x4, 0, 0, 0xC, 0, {}},

};

}  // namespace

// The arithmetic alone, where the section's own addresses, the .bss base or a symbol's raw value
// and section take part.
TEST(RelocationArithmetic, SectionAndBssTerms) {
    for (const compute_case& c : kComputeCases) {
        k2::relocation_input in;
        in.type = c.type;
        in.field = c.field;
        in.extra = c.extra;
        in.width = k2::relocationGeometry(c.type).width;
        in.symbol = c.hasSymbol ? &c.symbol : nullptr;
        in.loadDelta = c.loadDelta;
        in.sectionLoadAddress = c.sectionLoad;
        in.bssBase = c.bss;
        k2::relocation_findings findings;
        in.findings = &findings;
        const k2::relocation_result r = k2::computeRelocation(in);
        const uint32_t mask = in.width >= 32 ? ~0u : (1u << in.width) - 1;
        EXPECT_TRUE(r.changed) << c.what;
        EXPECT_EQ(r.field & mask, c.expectField & mask) << c.what;
        EXPECT_EQ(r.extra, c.expectExtra) << c.what;
        ASSERT_EQ(findings.count, c.findings.size()) << c.what;
        for (size_t i = 0; i < c.findings.size(); ++i) {
            EXPECT_EQ(findings.items[i].issue, c.findings[i].first) << c.what;
            EXPECT_EQ(findings.items[i].value, c.findings[i].second) << c.what;
        }
    }
}

TEST_F(LoaderTest, UnknownRelocationSymbolIsTreatedAsSectionRelative) {
    ASSERT_EQ(readSymbols(firmwareImage()), 0u);
    coff_builder b(2);
    int text = b.section(".text", k2test::kText, k2test::le32({0x100}), 0);
    b.relocation(text, 0, 42, 6);
    EXPECT_EQ(load(b), 1u);
    EXPECT_EQ(allMessages(), "relocation symbol not found: index 42, section .text, file input|");
    EXPECT_EQ(target.word(0x10000000), 0x10000100u);
}
