// The COFF reader: header checks and their messages, the three formats, both byte orders, names.
#include "loader/coff_reader.h"

#include <cstring>

#include <gtest/gtest.h>

#include "loader_fixture.h"
#include "support/fresh_process.h"

namespace coff = ZK_CORE::DTC::coff;
using k2test::coff_builder;

namespace {

// A module that uses every kind of record: sections with and without data, a long and an inline
// name, symbols with auxiliary entries, relocation entries with a negative index.
coff_builder everyRecord(int format, bool bigFile) {
    // Two calls with the same format differ in byte order alone, so any difference between their
    // readings comes from the handling of byte order.
    coff_builder b(format);
    b.bigEndianFile(bigFile).timeStamp(0x12345678).optionalHeader(0x40, 0x10, 0x20);
    // Eleven bytes are no multiple of four, so the section ends in a partial word and the tail has
    // to survive the big-endian reading too.
    int text = b.section(".text", k2test::kText | k2test::alignFlag(3),
                         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0x100);
    // The name for format 2 has 19 characters, too many for the eight inline bytes, so it goes
    // through the string table. Run address 0x200 and load address 0x300 differ so that swapping
    // the two would show.
    b.section(format == 2 ? ".data_frequent_long" : ".data", k2test::kData, k2test::le32({7}),
              0x200, 0x300);
    b.emptySection(".bss", k2test::kBss, 64, 0x400);
    // An auxiliary entry takes up a symbol index: _main has index 0, its auxiliary entry 1, and
    // the next two symbols 2 and 3.
    b.symbol("_main", 0x104, 1, k2test::kClassExternal, 1);
    b.symbol("a_rather_long_symbol_name", 0x8, 2, k2test::kClassStatic);
    b.symbol("_ext", 0, 0, k2test::kClassExternal);
    b.relocation(text, 0x100, 0, 17, 0xBEEF);
    b.relocation(text, 0x104, -1, 6);
    return b;
}

struct read_result {
    coff::file_header header;
    coff::optional_header optional;
    std::vector<coff::section_entry> sections;
    std::vector<std::string> symbolNames;
    std::vector<coff::symbol_entry> symbols;
    std::vector<coff::relocation_entry> relocations;
    std::vector<std::vector<uint8_t>> data;
};

read_result readAll(const std::string& bytes) {
    read_result r;
    coff::coff_reader reader;
    EXPECT_TRUE(reader.openBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(reader.readHeaders());
    EXPECT_TRUE(reader.readStringTable());
    EXPECT_TRUE(reader.readSectionTable());
    r.header = reader.header();
    r.optional = reader.optionalHeader();
    r.sections = reader.sections();
    for (uint32_t i = 0; i < reader.header().symbolCount;) {
        coff::symbol_entry s;
        const uint8_t *raw, *aux;
        EXPECT_TRUE(reader.readSymbol(i, s, &raw, &aux));
        r.symbols.push_back(s);
        r.symbolNames.push_back(reader.nameOf(s.name));
        i += 1 + s.auxCount;
    }
    for (const auto& s : reader.sections()) {
        reader.startRelocations(s.header);
        for (uint32_t i = 0; i < s.header.relocationCount; ++i) {
            coff::relocation_entry e;
            EXPECT_TRUE(reader.readRelocation(e));
            r.relocations.push_back(e);
        }
        std::vector<uint8_t> bytes(s.header.dataOffset ? s.header.size : 0);
        reader.startRawData(s.header, bytes.size());
        // Two reads, the first ending inside a word, as after a carried field.
        size_t first = bytes.size() / 2 + 1;
        if (first > bytes.size()) first = bytes.size();
        EXPECT_EQ(reader.readRawData(bytes.data(), first), first);
        EXPECT_EQ(reader.readRawData(bytes.data() + first, bytes.size() - first),
                  bytes.size() - first);
        r.data.push_back(bytes);
    }
    return r;
}

// Compares the numeric fields only; the names are compared separately as the text that nameOf
// returned.
bool sameSymbol(const coff::symbol_entry& a, const coff::symbol_entry& b) {
    return a.value == b.value && a.section == b.section && a.storageClass == b.storageClass &&
           a.auxCount == b.auxCount;
}

}  // namespace

// LoaderTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CoffReaderTest : public LoaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(CoffReaderTest, ByteOrderTwinsReadIdentically) {
    const int format = GetParam();
    k2::resetLoaderErrors();
    const read_result little = readAll(everyRecord(format, false).bytes());
    const read_result big = readAll(everyRecord(format, true).bytes());
    EXPECT_TRUE(k2::loaderMessages().empty()) << allMessages();

    EXPECT_EQ(little.header.timeStamp, 0x12345678u);
    EXPECT_EQ(big.header.timeStamp, little.header.timeStamp);
    EXPECT_EQ(big.header.sectionCount, 3);
    EXPECT_EQ(big.header.symbolCount, little.header.symbolCount);
    EXPECT_EQ(big.header.flags, little.header.flags);
    EXPECT_EQ(big.optional.entryPoint, 0x40u);
    EXPECT_EQ(big.optional.dataStart, little.optional.dataStart);
    ASSERT_EQ(big.sections.size(), little.sections.size());
    for (size_t i = 0; i < big.sections.size(); ++i) {
        const auto& l = little.sections[i];
        const auto& b = big.sections[i];
        EXPECT_EQ(b.name, l.name);
        EXPECT_EQ(b.runAddress, l.header.vaddr);
        EXPECT_EQ(b.loadAddress, l.header.paddr);
        EXPECT_EQ(b.header.size, l.header.size);
        EXPECT_EQ(b.header.flags, l.header.flags);
        EXPECT_EQ(b.header.relocationCount, l.header.relocationCount);
        EXPECT_EQ(big.data[i], little.data[i]);
    }
    EXPECT_EQ(little.sections[1].header.paddr, 0x300u);
    EXPECT_EQ(little.sections[1].name, format == 2 ? ".data_frequent_long" : ".data");
    ASSERT_EQ(big.symbols.size(), 3u);
    for (size_t i = 0; i < big.symbols.size(); ++i) {
        EXPECT_TRUE(sameSymbol(big.symbols[i], little.symbols[i])) << i;
        EXPECT_EQ(big.symbolNames[i], little.symbolNames[i]);
    }
    EXPECT_EQ(little.symbolNames[1], "a_rather_long_symbol_name");
    ASSERT_EQ(big.relocations.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(big.relocations[i].address, little.relocations[i].address);
        EXPECT_EQ(big.relocations[i].symbolIndex, little.relocations[i].symbolIndex);
        EXPECT_EQ(big.relocations[i].extra, little.relocations[i].extra);
        EXPECT_EQ(big.relocations[i].type, little.relocations[i].type);
    }
    EXPECT_EQ(little.relocations[1].symbolIndex, -1);  // sign-extended in COFF0 too
    EXPECT_EQ(little.relocations[0].extra, 0xBEEF);
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(big.data[0], expected);
    EXPECT_EQ(big.data[1], k2test::le32({7}));
}

// The parameter is the COFF format number passed to coff_builder; each value runs the twin
// comparison once.
INSTANTIATE_TEST_SUITE_P(Formats, CoffReaderTest, ::testing::Values(0, 1, 2));

namespace {

// One broken file and the exact message it must cause. The make function is a lambda without
// captures, so it converts to a plain function pointer and the file is built only when its case
// runs.
struct header_case {
    const char* what;
    std::string (*make)();
    const char* message;
};

// Overwrites two bytes in little-endian order: 0x1234 at offset 0 becomes 0x34, 0x12. The string
// is taken by value, so the caller's bytes stay as they were.
std::string withWord(std::string bytes, size_t at, uint16_t word) {
    bytes[at] = char(word & 0xFF);
    bytes[at + 1] = char(word >> 8);
    return bytes;
}

// The truncated cases cut the file inside the structure they name. For example, 21 bytes are one
// short of the 22-byte file header, and 40 bytes leave 18 for the optional header.
const header_case kHeaderCases[] = {
    {"unknown version", [] { return withWord(coff_builder(2).bytes(), 0, 0x1234); },
     "Bad File Header 1234\n"},
    {"foreign target", [] { return coff_builder(1).targetId(0x98).bytes(); },
     "Unknown target ID 98\n"},
    {"optional header of 12 bytes",
     [] { return coff_builder(2).optionalHeader(0).optionalHeaderSize(12).bytes(); },
     "Bad size for optional header\n"},
    {"short file", [] { return coff_builder(2).bytes().substr(0, 21); },
     "Read error reading coff header\n"},
    {"short optional header",
     [] { return coff_builder(2).optionalHeader(0).bytes().substr(0, 40); },
     "Read error reading aux header\n"},
    {"101 sections",
     [] {
         // One more than the limit; HundredSectionsAreAccepted covers the largest count that
         // passes.
         coff_builder b(2);
         for (int i = 0; i < 101; ++i) b.emptySection(".s", 0, 0);
         return b.bytes();
     },
     "Excessive section count 101\n"},
    {"short section table",
     [] {
         coff_builder b(1);
         b.emptySection(".s", 0, 0);
         return b.bytes().substr(0, 22 + 30);
     },
     "Read error reading section\n"},
    {"missing string table",
     [] {
         coff_builder b(2);
         b.symbol("x", 0, -1, 2);
         std::string bytes = b.bytes();
         // The name "x" is stored inline, so the string table consists of its 4-byte size field
         // alone, and cutting four bytes removes the whole table.
         return bytes.substr(0, bytes.size() - 4);
     },
     "Read error reading string count\n"},
    {"string table larger than the file",
     [] {
         coff_builder b(2);
         b.symbol("x", 0, -1, 2);
         std::string bytes = b.bytes();
         bytes[bytes.size() - 2] = 0x7F;  // size field, little-endian, of 0x7F0004
         return bytes;
     },
     "Read error reading strings\n"},
};

}  // namespace

TEST_F(LoaderTest, HeaderChecksReportTheirMessageAndFailTheLoad) {
    for (const header_case& c : kHeaderCases) {
        EXPECT_EQ(loadBytes(c.make()), 1u) << c.what;
        ASSERT_EQ(messages().size(), 1u) << c.what << ": " << allMessages();
        EXPECT_EQ(messages()[0], c.message) << c.what;
        EXPECT_TRUE(target.allocations().empty()) << c.what;
    }
}

TEST_F(LoaderTest, MissingFileIsAnOpenFailure) {
    const std::string path = temp.file("none.out");
    EXPECT_EQ(load(path), 1u);
    EXPECT_EQ(allMessages(), "Open failed on file " + path + "\n|");
    // A null path must fail the same way. It runs after the message check because another load
    // replaces the messages.
    EXPECT_EQ(k2::loadModule(nullptr, &target, symbols), 1u);
    EXPECT_EQ(target.connects(), 0u);
}

TEST_F(LoaderTest, VersionId0099IsReadAsCoff0) {
    coff_builder b(0);
    b.versionId(0x0099).absolute();
    b.section(".text", k2test::kText, k2test::le32({0xAABBCCDD}), 0x100);
    b.symbol("_entry", 0x100, 1, k2test::kClassExternal);
    coff::coff_reader reader;
    const std::string bytes = b.bytes();
    ASSERT_TRUE(reader.openBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(reader.readHeaders());
    EXPECT_EQ(reader.fileFormat(), coff::format::coff0);
    ASSERT_TRUE(reader.readStringTable());
    ASSERT_TRUE(reader.readSectionTable());
    EXPECT_EQ(reader.sections()[0].header.size, 4u);
    EXPECT_EQ(reader.sections()[0].name, ".text");
    EXPECT_EQ(readSymbols(b), 0u);
    EXPECT_EQ(symbol("_entry"), 0x100u);
}

// The upper boundary of the section count: 100 passes, while 101 is rejected in kHeaderCases.
TEST_F(LoaderTest, HundredSectionsAreAccepted) {
    coff_builder b(2);
    b.absolute();
    for (int i = 0; i < 100; ++i) b.emptySection(".s", 0, 0);
    EXPECT_EQ(readSymbols(b), 0u) << allMessages();
}

TEST_F(LoaderTest, SectionNamesInlineAndFromTheStringTable) {
    // Read outside any load, it reports into the process's record, which no load empties here.
    if (k2test::ranInFreshProcess()) return;
    coff_builder b(2);
    b.section("exactly8", k2test::kData, {1});
    b.section("a_long_section_name", k2test::kData, {1});
    b.section("another_long_name", k2test::kData, {1});
    b.symbol("x", 0, -1, 2);
    std::string bytes = b.bytes();
    // Point the third section's name past the string table's end.
    const uint32_t header3 = 22 + 2 * 48;
    bytes[header3 + 4] = char(0xF0);
    coff::coff_reader reader;
    ASSERT_TRUE(reader.openBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(reader.readHeaders() && reader.readStringTable() && reader.readSectionTable());
    EXPECT_EQ(reader.sections()[0].name, "exactly8");
    EXPECT_EQ(reader.sections()[1].name, "a_long_section_name");
    EXPECT_EQ(reader.sections()[2].name, "");
    EXPECT_TRUE(messages().empty()) << allMessages();
}

// The record layouts that the reader and the writer share, against the format written out by
// hand: a fault in a shared field table would survive every round trip.
TEST(CoffLayout, AFileByteForByte) {
    coff_builder b(1);
    b.timeStamp(0x01020304);
    const int text = b.section(".t", k2test::kText, {0xAA, 0xBB, 0xCC, 0xDD}, 0x100);
    b.relocation(text, 0x100, 0, 17, 0x55);
    b.symbol("_s", 0x104, 1, k2test::kClassExternal);
    const std::vector<uint8_t> expected = {
        // file header: version, sections, time stamp, symbols at 78, one symbol, no optional
        // header, flags, target ID
        0xC1, 0x00, 0x01, 0x00, 0x04, 0x03, 0x02, 0x01, 0x4E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x99, 0x00,
        // section header: name, paddr, vaddr, size, data at 62, relocations at 66, line
        // numbers, one relocation, no lines, flags, reserved, page
        '.', 't', 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00,
        0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
        // raw data
        0xAA, 0xBB, 0xCC, 0xDD,
        // relocation: address, symbol index, extra word, type
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55, 0x00, 0x11, 0x00,
        // symbol: name, value, section, type, storage class, auxiliary entries
        '_', 's', 0, 0, 0, 0, 0, 0, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00,
        // string table: its size alone
        0x04, 0x00, 0x00, 0x00};
    const std::string bytes = b.bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);

    coff::coff_reader reader;
    ASSERT_TRUE(reader.openBytes(expected.data(), expected.size()));
    ASSERT_TRUE(reader.readHeaders() && reader.readStringTable() && reader.readSectionTable());
    EXPECT_EQ(reader.header().timeStamp, 0x01020304u);
    EXPECT_EQ(reader.header().symbolOffset, 78u);
    const coff::section_header& h = reader.sections()[0].header;
    EXPECT_EQ(h.dataOffset, 62u);
    EXPECT_EQ(h.relocationOffset, 66u);
    EXPECT_EQ(h.relocationCount, 1u);
    EXPECT_EQ(h.flags, k2test::kText);
    reader.startRelocations(h);
    coff::relocation_entry entry;
    ASSERT_TRUE(reader.readRelocation(entry));
    EXPECT_EQ(entry.address, 0x100u);
    EXPECT_EQ(entry.extra, 0x55);
    EXPECT_EQ(entry.type, 17);
    coff::symbol_entry symbol;
    const uint8_t *raw, *aux;
    ASSERT_TRUE(reader.readSymbol(0, symbol, &raw, &aux));
    EXPECT_EQ(symbol.value, 0x104u);
    EXPECT_EQ(symbol.section, 1);
    EXPECT_EQ(symbol.storageClass, 2);
}
