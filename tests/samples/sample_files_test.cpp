// The sample files of the build's output folder, read by the loader as a bring-up reads them: the
// firmware image into the in-memory target, then the scan-interface module linked against the
// firmware's symbols; and the FPGA images in their placeholder format.
#include <cstring>

#include <zlib.h>

#include "samples/sample_fixture.h"

namespace {

// Keeps both load summaries as members, so a test can ask where each section went after the helper
// has returned. Both loads share the fixture's target and symbol table.
class SampleFiles : public SampleTest {
  protected:
    // The firmware goes first because its symbols must be in the shared table when the module is
    // linked. ASSERT_EQ needs a void function, and a failure leaves only this helper, not the
    // calling test.
    void loadBoth() {
        ASSERT_EQ(load(built("kestrel2.out"), firmware), 0u);
        ASSERT_EQ(load(built("probesvcv2.out"), module), 0u);
    }
    // Whether the module's code loads `address` into a register in two 16-bit halves.
    bool codeLoadsAddress(uint32_t address) const {
        // Each instruction word is taken to carry a 16-bit constant in bits 7 to 22, the low half
        // coming first: for 0x80001234 the pair must hold 0x1234 and then 0x8000. Opcodes and
        // registers are not compared, so two neighbouring words whose fields match are enough.
        const auto& text = sectionNamed(module, ".text");
        // A step reads two words, so the last pair starts 8 bytes before the section's end.
        for (uint32_t at = text.runAddress; at + 8 <= text.runAddress + text.size; at += 4) {
            const uint32_t low = (word(at) >> 7) & 0xFFFF;
            const uint32_t high = (word(at + 4) >> 7) & 0xFFFF;
            if ((high << 16 | low) == address) return true;
        }
        return false;
    }
    // Compares whole words counted from the section's start; a value at an offset not divisible by
    // 4 is not found.
    bool sectionHoldsWord(const std::string& name, uint32_t value) const {
        const auto& s = sectionNamed(module, name);
        for (uint32_t at = s.runAddress; at + 4 <= s.runAddress + s.size; at += 4)
            if (word(at) == value) return true;
        return false;
    }

    k2::load_summary firmware;
    k2::load_summary module;
};

TEST_F(SampleFiles, FirmwareIsAnAbsoluteImageWrittenAtItsOwnAddresses) {
    const std::string file = k2test::readFile(built("kestrel2.out"));
    ASSERT_GE(file.size(), 20u);
    // The flags are stored low byte first, so 0x0200 is bit 1 of byte 19. The casts keep a byte of
    // 0x80 or more from being sign-extended.
    const unsigned flags = uint8_t(file[18]) | uint8_t(file[19]) << 8;
    EXPECT_TRUE(flags & 0x0001) << "relocation information stripped";
    EXPECT_FALSE(flags & 0x0200) << "little-endian target data";

    ASSERT_EQ(load(built("kestrel2.out"), firmware), 0u);
    // An absolute image brings its own addresses, so the loader asks the target for no memory.
    EXPECT_TRUE(target.allocations().empty());
    ASSERT_TRUE(firmware.hasEntryPoint);
    // The only call is the one to the entry point; a constructor list would show up as another.
    ASSERT_EQ(target.calls().size(), 1u);
    EXPECT_EQ(target.calls()[0].address, firmware.entryPoint);
    EXPECT_TRUE(written(firmware.entryPoint, 4)) << "the entry lies in memory the loader wrote";
    EXPECT_TRUE(holds(sectionNamed(firmware, ".text"), firmware.entryPoint));
    EXPECT_TRUE(sectionNamed(firmware, ".data").size > 0);
}

TEST_F(SampleFiles, FirmwareDefinesAZeroedModuleListAndItsFunctions) {
    ASSERT_EQ(load(built("kestrel2.out"), firmware), 0u);
    const uint32_t head = symbol("__DLModules");
    // Comparing the contents with zero would not show that the loader put them there, so the write
    // is checked first.
    EXPECT_TRUE(written(head, 8));
    EXPECT_EQ(target.bytes(head, 8), std::vector<uint8_t>(8, 0));
    for (const char* name : {"_dtc_printf", "_dtc_register_service", "_scan_shift"}) {
        EXPECT_TRUE(holds(sectionNamed(firmware, ".text"), symbol(name), 4)) << name;
        EXPECT_TRUE(written(symbol(name), 4)) << name;
    }
}

TEST_F(SampleFiles, ModuleStartsAtAServiceDescriptorWithItsName) {
    loadBoth();
    ASSERT_TRUE(module.hasEntryPoint);
    EXPECT_EQ(target.calls().back().address, module.entryPoint);
    // This entry point is the address of data, not of code: three words holding the magic, the
    // name's address and the version.
    const uint32_t descriptor = module.entryPoint;
    EXPECT_TRUE(holds(sectionNamed(module, ".data"), descriptor, 12));
    EXPECT_TRUE(written(descriptor, 12));
    EXPECT_EQ(word(descriptor), kServiceMagic);
    EXPECT_EQ(word(descriptor + 8), 0u) << "version";

    const uint32_t name = word(descriptor + 4);
    EXPECT_TRUE(holds(sectionNamed(module, ".text"), name, 9));
    EXPECT_EQ(target.bytes(name, 9),
              std::vector<uint8_t>({'p', 'r', 'o', 'b', 'e', 's', 'v', 'c', 0}));
}

TEST_F(SampleFiles, NamePointerMovesWithTheSectionItPointsInto) {
    // Placed elsewhere, the name moves with .text: the descriptor word is relocated, not fixed.
    loadBoth();
    const uint32_t name = word(module.entryPoint + 4);
    const uint32_t text = sectionNamed(module, ".text").runAddress;

    k2::memory_target elsewhere(0x20000000);
    k2::map_symbol_table otherSymbols;
    k2::load_summary otherFirmware, otherModule;
    ASSERT_EQ(
        k2::loadModule(built("kestrel2.out").c_str(), &elsewhere, otherSymbols, otherFirmware), 0u);
    ASSERT_EQ(
        k2::loadModule(built("probesvcv2.out").c_str(), &elsewhere, otherSymbols, otherModule), 0u);
    const uint32_t otherText = sectionNamed(otherModule, ".text").runAddress;
    // Had .text landed at the same address twice, an unrelocated name pointer would pass the next
    // check too.
    ASSERT_NE(otherText, text);
    // Only the offset within .text may be compared: a name 0x40 bytes into the section must be
    // 0x40 bytes into it in both targets.
    EXPECT_EQ(elsewhere.word(otherModule.entryPoint + 4) - otherText, name - text);
}

TEST_F(SampleFiles, ModuleLinksAgainstTheFirmwaresFunctions) {
    loadBoth();
    // Every function is looked for in both forms of reference, split over two instructions and as
    // a full word in .data, since each form has to be patched in its own way.
    for (const char* name : {"_dtc_printf", "_dtc_register_service", "_scan_shift"}) {
        EXPECT_TRUE(codeLoadsAddress(symbol(name))) << "code loads " << name;
        EXPECT_TRUE(sectionHoldsWord(".data", symbol(name))) << "data holds " << name;
    }
    EXPECT_TRUE(holds(sectionNamed(module, ".text"), symbol("_probesvc_scan_chain")));
}

TEST_F(SampleFiles, ModuleInitializesItsBssAndRunsItsConstructorTable) {
    loadBoth();
    const auto& bss = sectionNamed(module, ".bss");
    EXPECT_EQ(symbol(".bss"), bss.runAddress);
    // .bss has no raw data: only the .cinit data records wrote there.
    bool wroteBss = false;
    // A run counts only when its first byte lies in .bss; one that began before the section and
    // reached into it would not.
    target.forEachWrittenRun(
        [&](uint32_t at, const std::vector<uint8_t>&) { wroteBss = wroteBss || holds(bss, at); });
    EXPECT_TRUE(wroteBss);
    // The pointer-patch record turned a .bss offset in .data into an address within .bss.
    bool patched = false;
    const auto& data = sectionNamed(module, ".data");
    // The start of .bss itself is excluded, so the word must point at a nonzero offset into the
    // section.
    for (uint32_t at = data.runAddress; at < data.runAddress + data.size; at += 4)
        patched = patched || (word(at) > bss.runAddress && holds(bss, word(at)));
    EXPECT_TRUE(patched);

    const auto& pinit = sectionNamed(module, ".pinit");
    // The entry point is called last and the constructor list just before it. The size check also
    // keeps the index below from wrapping.
    ASSERT_GE(target.calls().size(), 2u);
    const auto& list = target.calls()[target.calls().size() - 2];
    EXPECT_TRUE(list.list);
    EXPECT_EQ(list.address, pinit.runAddress);
    // The table is an array of 4-byte function addresses, so 12 bytes of .pinit would mean three
    // constructors.
    EXPECT_EQ(list.count, pinit.size / 4);
    for (uint32_t i = 0; i < list.count; ++i)
        EXPECT_TRUE(holds(sectionNamed(module, ".text"), word(pinit.runAddress + 4 * i)));
}

TEST_F(SampleFiles, ModuleRecordDescribesWhereTheModuleLies) {
    loadBoth();
    const uint32_t head = symbol("__DLModules");
    const uint32_t record = word(head);
    const uint32_t count = uint32_t(module.sections.size());
    // The record is the last thing allocated, after the module's sections, and the list head
    // points straight at it.
    ASSERT_EQ(target.allocations().back().address, record);
    EXPECT_EQ(target.allocations().back().memoryClass, "");
    // Only the low half of the word is compared. A module of three sections gives 24 + 8 * 3 = 48.
    EXPECT_EQ(word(head + 4) & 0xFFFF, 24 + 8 * count) << "size of the first record";

    const std::string file = k2test::readFile(built("probesvcv2.out"));
    EXPECT_EQ(word(record), 0u);
    EXPECT_EQ(word(record + 4), 0x00010000u) << "next size 0, then 1";
    // The section count sits in the upper half of this word and 121 in the lower.
    EXPECT_EQ(word(record + 8), 121u | count << 16);
    EXPECT_EQ(word(record + 12), fileWord(file, 4)) << "the file's time stamp";
    // Each section takes a pair of words, run address and then load address, starting at byte 16:
    // section 2 has its pair at 32 and 36.
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(word(record + 16 + 8 * i), module.sections[i].runAddress) << i;
        EXPECT_EQ(word(record + 20 + 8 * i), module.sections[i].loadAddress) << i;
    }
}

TEST_F(SampleFiles, AnotherProcessAttachesTheModuleByItsTimeStamp) {
    loadBoth();
    k2::map_symbol_table later;
    // The other process starts with an empty symbol table. With a null target this load has no
    // memory to write to and serves to fill that table.
    ASSERT_EQ(k2::loadModule(built("kestrel2.out").c_str(), nullptr, later), 0u);
    // The counts are taken just before attaching, so equal counts afterwards show that attaching
    // neither wrote nor allocated.
    const unsigned writes = target.writes();
    const size_t allocations = target.allocations().size();
    ASSERT_EQ(k2::attachModule(built("probesvcv2.out").c_str(), target, later), 0u);
    EXPECT_EQ(target.writes(), writes);
    EXPECT_EQ(target.allocations().size(), allocations);
    uint32_t scanChain = 0;
    ASSERT_TRUE(later.find("_probesvc_scan_chain", scanChain));
    EXPECT_EQ(scanChain, symbol("_probesvc_scan_chain"));
}

struct fpga_case {
    const char* file;
    uint32_t kind;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// fpga_case; without it a failure prints the struct's raw bytes.
void PrintTo(const fpga_case& c, std::ostream* os) { *os << c.file; }

class FpgaSample : public ::testing::TestWithParam<fpga_case> {};

TEST_P(FpgaSample, HoldsItsKindLengthAndChecksum) {
    const std::string image = k2test::readFile(k2test::outputPath(GetParam().file));
    // A 16-byte header and a 4-byte checksum are the least an image can have, which makes the
    // header reads below valid.
    ASSERT_GE(image.size(), 20u);
    // The explicit length keeps the two NULs; built from the literal alone, the string would end
    // after six characters.
    EXPECT_EQ(image.substr(0, 8), std::string("K2FPGA\0\0", 8));
    EXPECT_EQ(fileWord(image, 8), GetParam().kind);
    const uint32_t length = fileWord(image, 12);
    EXPECT_GT(length, 0u);
    // The stored length must account for the whole file before it is used to bound the checksum's
    // reads: 13 payload bytes make a file of 33.
    ASSERT_EQ(image.size(), 20u + length);
    // The checksum covers the payload only, not the magic, kind or length.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(image.data() + 16), uInt(length));
    EXPECT_EQ(fileWord(image, 16 + length), uint32_t(crc));
}

// The generator names each case by its word because test names may not contain the dots of the
// file names.
INSTANTIATE_TEST_SUITE_P(Images, FpgaSample,
                         ::testing::Values(fpga_case{"dtc_top.jbc", 1, "standard"},
                                           fpga_case{"dtc_top_legacy.jbc", 2, "legacy"},
                                           fpga_case{"kestrel2pro.xsvf", 3, "professional"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
