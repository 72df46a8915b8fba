// The section loader: chunks of 4096 bytes, fields carried across a chunk end, byte-order twins
// of a whole relocated load giving the same target memory.
#include <gtest/gtest.h>

#include "loader_fixture.h"

using k2test::coff_builder;

namespace {

// Neighbouring bytes differ (3, 10, 17, ...) and the values wrap at 256, so a byte that is lost,
// doubled or shifted by one place shows up in a comparison.
std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i * 7 + 3);
    return data;
}

// Stores the low byte first whatever the host's byte order; at + 3 must lie inside data, since
// nothing is checked here.
void putLe32(std::vector<uint8_t>& data, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

class SectionLoaderTest : public LoaderTest {
  protected:
    // A fatal failure here makes gtest skip the test body, so no module is loaded against an
    // incomplete symbol table.
    void SetUp() override { ASSERT_EQ(readSymbols(firmwareImage()), 0u); }
};

TEST_F(SectionLoaderTest, FieldStraddlingTheChunkEndIsPatchedInTheNextChunk) {
    for (size_t at : {size_t(4093), size_t(4094), size_t(4095), size_t(4092), size_t(8190)}) {
        std::vector<uint8_t> data = pattern(12000);
        putLe32(data, at, 0x100);
        coff_builder b(2);
        int text = b.section(".text", k2test::kText, data, 0);
        b.relocation(text, uint32_t(at), -1, 17);
        b.relocation(text, 11000, -1, 17);
        k2::memory_target fresh;
        ASSERT_EQ(loadBytes(b.bytes(), &fresh, symbols), 0u) << allMessages();
        std::vector<uint8_t> expected = data;
        putLe32(expected, at, 0x10000100);
        uint32_t later = uint32_t(data[11000]) | uint32_t(data[11001]) << 8 |
                         uint32_t(data[11002]) << 16 | uint32_t(data[11003]) << 24;
        putLe32(expected, 11000, later + 0x10000000);
        EXPECT_EQ(fresh.bytes(0x10000000, 12000), expected) << "field at " << at;
        EXPECT_LE(fresh.largestWrite(), 512u);
    }
}

TEST_F(SectionLoaderTest, SixtyFourBitContainerAndExpressionFieldsAcrossTheChunkEnd) {
    std::vector<uint8_t> data = pattern(5000);
    coff_builder b(2);
    b.bigEndianTarget();
    int text = b.section(".text", k2test::kText, data, 0);
    // Type 56: 15 bits at bit 22 of a 64-bit container that starts 3 bytes before the chunk end.
    b.relocation(text, 4093, -1, 56);
    // An expression store of 0x5A into 8 bits at bit 4 of a 16-bit container at 4095.
    b.relocation(text, 4095, 0x5A, 0x4013);
    b.relocation(text, 4095, 4 | 8 << 8 | 16 << 16, 0x4016);
    k2::memory_target fresh;
    ASSERT_EQ(loadBytes(b.bytes(), &fresh, symbols), 0u) << allMessages();
    const std::vector<uint8_t> got = fresh.bytes(0x10000000, 5000);
    // Type 56 leaves its field alone: all bytes but the expression field's are unchanged.
    uint16_t before = uint16_t(data[4095] << 8 | data[4096]);
    uint16_t after = uint16_t(got[4095] << 8 | got[4096]);
    EXPECT_EQ(after, uint16_t((before & ~0x0FF0) | 0x5A0));
    for (size_t i = 0; i < 5000; ++i) {
        if (i != 4095 && i != 4096) {
            ASSERT_EQ(got[i], data[i]) << i;
        }
    }
}

TEST_F(SectionLoaderTest, ByteOrderTwinsLoadIdentically) {
    auto module = [](bool bigFile, int format) {
        coff_builder b(format);
        b.bigEndianFile(bigFile).bigEndianTarget(true).optionalHeader(0x20);
        std::vector<uint8_t> data = pattern(9001);
        int text = b.section(".text", k2test::kText | k2test::alignFlag(4), data, 0);
        int dat = b.section(".data", k2test::kData, pattern(100), 0x4000);
        b.emptySection(".bss", k2test::kBss, 256, 0x5000);
        int ext = b.symbol("_printf", 0, 0, k2test::kClassExternal, 1);
        b.symbol("_local", 0x10, 2, k2test::kClassStatic);
        b.symbol("_data_item", 0x4008, 2, k2test::kClassExternal);
        // Relocation entries come in address order, as the tool chain writes them.
        for (uint32_t at = 1; at + 8 < 9001; at += 509) {
            if (at > 4094 && at - 509 <= 4094) b.relocation(text, 4094, ext, 6);
            if (at > 6000 && at - 509 <= 6000) b.relocation(text, 6000, ext, 84);
            if (at + 4 <= 4094 || at >= 4098) b.relocation(text, at, -1, 17);
        }
        b.relocation(dat, 0x4010, 2, 17);
        return b;
    };
    for (int format : {0, 1, 2}) {
        k2::memory_target little, big;
        k2::map_symbol_table littleSymbols = symbols, bigSymbols = symbols;
        ASSERT_EQ(loadBytes(module(false, format).bytes(), &little, littleSymbols, "l.out"), 0u)
            << allMessages();
        ASSERT_EQ(loadBytes(module(true, format).bytes(), &big, bigSymbols, "b.out"), 0u)
            << allMessages();
        ASSERT_EQ(little.allocations().size(), big.allocations().size());
        // Every section alike; only the module record is kept in the file's own byte order.
        const auto& sections = little.allocations();
        for (size_t i = 0; i + 1 < sections.size(); ++i) {
            const auto& a = sections[i];
            EXPECT_EQ(little.bytes(a.address, a.size), big.bytes(a.address, a.size))
                << "format " << format << " allocation at " << a.address;
        }
        for (const char* name : {"_data_item"}) {
            uint32_t l = 1, b = 2;
            littleSymbols.find(name, l);
            bigSymbols.find(name, b);
            EXPECT_EQ(l, b) << name;
        }
        EXPECT_EQ(little.calls().size(), 1u);
    }
}

TEST_F(SectionLoaderTest, SectionWithBitsPerUnitOfSixteenCountsAddressesInUnits) {
    std::vector<uint8_t> data = pattern(16);
    putLe32(data, 8, 0x10);
    coff_builder b(2);
    int text = b.section(".text", k2test::kText, data, 0);
    b.sectionSizeField(text, 8).unitBits(text, 16);
    b.relocation(text, 4, -1, 17);  // unit 4 = byte 8
    k2::memory_target fresh;
    ASSERT_EQ(loadBytes(b.bytes(), &fresh, symbols), 0u) << allMessages();
    EXPECT_EQ(fresh.allocations()[0].size, 16u);
    EXPECT_EQ(fresh.word(0x10000008), 0x10000010u);
}
