// Relocation types: the geometry of every type of the tables, the arithmetic of each computing
// type with its findings, and each type patched end to end in both target byte orders.
#include "loader/relocation_types.h"

#include <map>

#include <gtest/gtest.h>

#include "loader_fixture.h"

using k2::relocation_issue;
using k2test::coff_builder;

namespace {

// The geometry tables, written out independently of the loader's.
struct expected_geometry {
    unsigned width, offset, container;
};

std::map<unsigned, expected_geometry> geometryTables() {
    std::map<unsigned, unsigned> width;
    auto widths = [&](unsigned w, std::initializer_list<unsigned> types) {
        for (unsigned t : types) width[t] = w;
    };
    widths(1, {52, 53});
    widths(4, {144});
    widths(5, {145, 146});
    widths(6, {147});
    widths(7, {112, 120, 122});
    widths(8, {14, 15, 18, 29, 40, 49, 88, 89, 93, 96, 99, 104, 136, 138, 140, 142});
    widths(9, {123});
    widths(10, {83});
    widths(12, {113, 148});
    for (unsigned t = 56; t <= 71; ++t) width[t] = 15;
    widths(16, {16, 19, 25, 27, 32, 33,  41,  42,  44,  45,  50,  84,  85,  87,
                90, 94, 95, 97, 98, 100, 101, 102, 103, 137, 139, 141, 143, 149});
    widths(18, {128, 129, 132});
    widths(19, {80, 81, 86});
    widths(21, {82, 130, 131});
    widths(24, {5, 21, 22, 23, 43, 91, 124});
    widths(32, {6, 17, 20, 24, 26, 28, 79});
    std::map<unsigned, unsigned> offset;
    auto offsets = [&](unsigned o, std::initializer_list<unsigned> types) {
        for (unsigned t : types) offset[t] = o;
    };
    offsets(1, {120});
    offsets(4, {80, 81, 86, 122, 123, 144, 148});
    offsets(5, {128, 129, 132});
    offsets(7, {82, 84, 85, 87, 112, 130, 131});
    offsets(13, {83});
    offsets(16, {113});
    offsets(22, {53, 56, 57, 58, 59, 64, 65, 66, 67});
    std::map<unsigned, unsigned> container;
    auto containers = [&](unsigned c, std::initializer_list<unsigned> types) {
        for (unsigned t : types) container[t] = c;
    };
    containers(8, {136, 138, 140, 142});
    containers(16, {122, 123, 137, 139, 141, 143, 149});
    containers(32, {22, 23, 43,  80,  81,  82,  83,  84,  85,  86,
                    87, 95, 100, 112, 113, 128, 129, 130, 131, 132});
    containers(64, {52, 53, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71});
    std::map<unsigned, expected_geometry> out;
    for (auto [type, w] : width) {
        unsigned c = container.count(type) ? container[type] : (w + 7) / 8 * 8;
        out[type] = {w, offset.count(type) ? offset[type] : 0, c};
    }
    return out;
}

}  // namespace

TEST(RelocationGeometry, EveryTypeOfTheTablesAndNoOther) {
    const auto expected = geometryTables();
    for (unsigned type = 0; type < 0x4000; ++type) {
        const k2::field_geometry g = k2::relocationGeometry(uint16_t(type));
        auto it = expected.find(type);
        if (it == expected.end()) {
            EXPECT_EQ(g.width, 0u) << "type " << type;
            continue;
        }
        EXPECT_EQ(g.width, it->second.width) << "type " << type;
        EXPECT_EQ(g.offset, it->second.offset) << "type " << type;
        EXPECT_EQ(g.container, it->second.container) << "type " << type;
        EXPECT_TRUE(k2::geometryValid(g)) << "type " << type;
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
    {"81 mode 6, offset 6: not aligned, stores 1",
     81,
     0x16,
     0,
     true,
     sym(2, 0),
     0,
     0,
     0,
     0x16,
     0,
     {{relocation_issue::notAligned, 6}}},
    {"81 scaled 32768 overflows, stores 0",
     81,
     0x7FFF1,
     0,
     true,
     sym(1, 0),
     0,
     0,
     0,
     0x1,
     0,
     {{relocation_issue::overflows, 32768}}},
    {"81 negative",
     81,
     0x11,
     0,
     true,
     sym(0, 2),
     0,
     0,
     0,
     0x7FFF1,
     0,
     {{relocation_issue::negative, 0xFFFFFFFF}}},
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
    {"80 undefined symbol adds the delta",
     80,
     0x40,
     0,
     true,
     sym(0x20, 0, -1),
     0,
     0,
     0x80,
     0x140,
     0,
     {}},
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
    {"82 PC-relative in words",
     82,
     0x1FFFFF,
     0,
     true,
     sym(0x40, 0),
     0x100,
     0,
     0,
     0xFFFFFFCF,
     0,
     {}},
    {"83 PC-relative overflow",
     83,
     0x1FF,
     0,
     true,
     sym(0x1000, 0),
     0,
     0,
     0,
     1535,
     0,
     {{relocation_issue::pcOverflow, 1535}}},
    {"83 section-relative never overflows", 83, 0x1FF, 0, false, {}, 0xFFFFF000, 0, 0, 1535, 0, {}},
    {"112 undefined symbol counts as a section",
     112,
     0x3F,
     0,
     true,
     sym(0x400, 0, -1),
     0,
     0,
     0,
     0x13F,
     0,
     {{relocation_issue::pcOverflow, 0x13F}}},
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
    {"84 adds", 84, 0x1234, 0, true, sym(0x10, 0), 0, 0, 0, 0x1244, 0, {}},
    {"85 high half with carry from the extra word",
     85,
     0x1234,
     0x8000,
     true,
     sym(0x18000, 0),
     0,
     0,
     0,
     0x1236,
     0x0000,
     {}},
    {"87 out of range",
     87,
     0x7FF0,
     0,
     true,
     sym(0x20, 0),
     0,
     0,
     0,
     0x8010,
     0,
     {{relocation_issue::signedOverflow, 0x8010}}},
    {"87 negative in range", 87, 0xFFFF, 0, true, sym(1, 0), 0, 0, 0, 0, 0, {}},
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
    {"5, 15, 16, 32 add", 32, 0x10, 0, true, sym(5, 0), 0, 0, 0, 0x15, 0, {}},
    {"18 PC-relative in bytes", 18, 0xFE, 0, true, sym(0x20, 0), 0x10, 0, 0, 14, 0, {}},
    {"19 PC-relative overflow",
     19,
     0x7000,
     0,
     true,
     sym(0x2000, 0),
     0,
     0,
     0,
     0x9000,
     0,
     {{relocation_issue::pcOverflow, 0x9000}}},
    {"21 section-relative", 21, 0x10, 0, false, {}, 0x4, 0, 0, 0xC, 0, {}},
    {"40 seven bits in the extra word", 40, 0xFF, 5, true, sym(3, 0), 0, 0, 0, 0x88, 8, {}},
};

}  // namespace

TEST(RelocationArithmetic, ComputingTypes) {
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

TEST(RelocationArithmetic, OtherTypesLeaveTheFieldAlone) {
    for (uint16_t type : {14, 22, 29, 52, 56, 79, 120, 128, 136, 149}) {
        k2::relocation_input in;
        in.type = type;
        in.field = 0x5A;
        in.width = k2::relocationGeometry(type).width;
        in.loadDelta = 0x1000;
        k2::relocation_findings findings;
        in.findings = &findings;
        const k2::relocation_result r = k2::computeRelocation(in);
        EXPECT_FALSE(r.changed) << type;
        EXPECT_EQ(findings.count, 0u) << type;
    }
}

namespace {

// The test's own view of a field, to check the engine's geometry and byte order.
uint64_t container(const std::vector<uint8_t>& bytes, size_t at, unsigned bits, bool big) {
    uint64_t v = 0;
    for (unsigned i = 0; i < bits / 8; ++i) v = v << 8 | bytes[at + (big ? i : bits / 8 - 1 - i)];
    return v;
}

}  // namespace

class RelocationEveryType : public LoaderTest, public ::testing::WithParamInterface<bool> {};

// Each type patches exactly its field in the target's byte order: a section-relative entry on a
// pattern of bytes, loaded at a new address, must change the field as the arithmetic says and
// keep every other bit of the container.
TEST_P(RelocationEveryType, PatchesItsFieldInTheTargetByteOrder) {
    const bool big = GetParam();
    ASSERT_EQ(readSymbols(firmwareImage()), 0u);
    for (const auto& [type, geometry] : geometryTables()) {
        std::vector<uint8_t> data(16);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0x9D + 37 * i + type);
        coff_builder b(2);
        b.bigEndianTarget(big);
        int text = b.section(".text", k2test::kText, data, 0x40);
        b.relocation(text, 0x44, -1, uint16_t(type));
        b.symbol("__x", 0, -1, k2test::kClassStatic);
        k2::memory_target fresh;
        const std::string path = file(b);
        // Section-relative displacements of some types overflow at the new address; their
        // findings do not matter here, only the bits.
        k2::loadModule(path.c_str(), &fresh, symbols);
        const std::vector<uint8_t> after = fresh.bytes(0x10000000, 16);
        const uint64_t before = container(data, 4, geometry.container, big);
        const uint64_t now = container(after, 4, geometry.container, big);
        const uint64_t mask = (geometry.width == 64 ? ~0ull : ((1ull << geometry.width) - 1))
                              << geometry.offset;
        EXPECT_EQ(before & ~mask, now & ~mask) << "type " << type << " changed other bits";
        k2::relocation_input in;
        in.type = uint16_t(type);
        in.field = uint32_t((before & mask) >> geometry.offset);
        in.width = geometry.width;
        in.loadDelta = 0x10000000 - 0x40;
        in.sectionLoadAddress = 0x10000000;
        const k2::relocation_result r = k2::computeRelocation(in);
        const uint64_t expected =
            r.changed ? (uint64_t(r.field) << geometry.offset) & mask : before & mask;
        EXPECT_EQ(now & mask, expected) << "type " << type;
        for (size_t i = 0; i < 16; ++i)
            if (i < 4 || i >= 4 + geometry.container / 8) {
                EXPECT_EQ(after[i], data[i]) << "type " << type << " byte " << i;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(TargetOrders, RelocationEveryType, ::testing::Values(false, true));

namespace {

struct message_case {
    const char* what;
    uint16_t type;
    std::vector<uint8_t> field;  // little-endian target bytes at section offset 4
    uint32_t symbolValue;        // of the external the entry names
    std::string message;
};

}  // namespace

// Each check's message, through the loader: printed in full, one error each, the value stored.
TEST_F(LoaderTest, RelocationChecksReportTheirMessages) {
    const message_case cases[] = {
        {"not aligned", 81, k2test::le32({0x16 << 4}), 2,
         "15-bit displacement 00000006 is not aligned. Located in section .text, SPC offset "
         "00000004"},
        {"overflows", 81, k2test::le32({0x7FFF1 << 4}), 1,
         "15-bit displacement 00008000 overflows. Located in section .text, SPC offset 00000004"},
        {"PC-relative", 83, k2test::le32({0x1FF << 13}), 0x1000,
         "PC-relative displacement overflow. Located in input, section .text, SPC offset 00000004"},
        {"signed 16", 87, k2test::le32({0x7FF0 << 7}), 0x20,
         "Signed 16-bit relocation out of range, value truncated. Located in input, section "
         ".text, SPC offset 00000004"},
        {"illegal type", 7, k2test::le32({0}), 0,
         "illegal relocation type 07 found in section .text, file input"},
    };
    for (const message_case& c : cases) {
        k2::map_symbol_table table;
        table.insert("_ext", c.symbolValue);
        coff_builder b(2);
        b.absolute();
        std::vector<uint8_t> data = k2test::le32({0x11111111});
        data.insert(data.end(), c.field.begin(), c.field.end());
        int text = b.section(".text", k2test::kText, data, 0);
        b.symbol("_ext", 0, 0, k2test::kClassExternal);
        b.relocation(text, 4, 0, c.type);
        k2::memory_target fresh;
        EXPECT_EQ(k2::loadModule(file(b).c_str(), &fresh, table), 1u) << c.what;
        EXPECT_EQ(allMessages(), c.message + "|") << c.what;
        if (c.type == 7) {
            EXPECT_EQ(fresh.writes(), 0u) << "the rest of the section is not emitted";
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
