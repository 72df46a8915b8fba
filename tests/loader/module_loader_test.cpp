// Whole loads into the in-memory target: linking against firmware symbols, allocation, .cinit
// and .pinit, the module list in target memory, attachModule, and the relocated copy.
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "loader/coff_reader.h"
#include "loader/relocated_copy.h"
#include "loader_fixture.h"
#include "platform/env.h"
#include "platform/new_file.h"
#include "platform/platform.h"

using k2test::coff_builder;
namespace coff = ZK_CORE::DTC::coff;

namespace {

// Address the in-memory target gives to its first allocation. The expected addresses are built
// from it: a 12-byte .text lands here, and the next section, aligned to 8, at kBase + 16.
constexpr uint32_t kBase = 0x10000000;
// Where the firmware image places __DLModules, the head of the module list. The loader writes the
// address and size of the first module record here.
constexpr uint32_t kListHead = 0x8000;

// A module calling the firmware's _printf, with an entry point and globals of its own.
coff_builder clientModule(uint32_t stamp = 0x1111) {
    coff_builder b(2);
    b.timeStamp(stamp);
    // Three words, each with its own check: word 0 becomes _printf's address, word 1 a
    // section-relative address, and word 2 is a marker without relocation that shows whether .text
    // was downloaded at all.
    int text = b.section(".text", k2test::kText | k2test::alignFlag(4),
                         k2test::le32({0x0, 0x8, 0xCAFE0000}), 0);
    // Linked at 0x100, so its first word 0x104 means "4 bytes into this section". Once the section
    // runs at kBase + 16, the relocation must turn it into kBase + 20.
    int data = b.section(".data_frequent_", k2test::kData | k2test::alignFlag(3),
                         k2test::le32({0x104, 0x77}), 0x100);
    b.emptySection(".bss", k2test::kBss, 32, 0x200);
    // Section number 0 makes the symbol undefined here; its address has to come from the symbol
    // table that the firmware filled.
    int printf_ = b.symbol("_printf", 0, 0, k2test::kClassExternal);
    b.symbol("_start", 0x4, 1, k2test::kClassExternal);
    b.symbol("$$DLL_Start$$", 0x8, 1, k2test::kClassExternal);
    b.symbol("_table", 0x104, 2, k2test::kClassExternal, 1);
    b.symbol(".bss", 0x200, 3, k2test::kClassExternal);
    b.symbol("_file_local", 0x100, 2, k2test::kClassStatic);
    b.relocation(text, 0, printf_, 6);  // _printf's address
    b.relocation(text, 4, -1, 6);       // section-relative: .text + 8
    b.relocation(data, 0x100, -1, 6);   // .data + 4
    return b;
}

}  // namespace

class ModuleLoaderTest : public LoaderTest {
  protected:
    void SetUp() override { ASSERT_EQ(readSymbols(firmwareImage(kListHead)), 0u); }
};

TEST_F(ModuleLoaderTest, LinksAgainstTheFirmwareAndStartsTheModule) {
    const std::string path = file(clientModule());
    ASSERT_EQ(load(path), 0u) << allMessages();
    // Three sections and the module record. This is an assertion because the lines below index the
    // first four entries.
    ASSERT_GE(target.allocations().size(), 4u);
    const auto& a = target.allocations();
    EXPECT_EQ(a[0].memoryClass, "ext_prog");
    EXPECT_EQ(a[0].alignment, 16u);
    EXPECT_EQ(a[0].address, kBase);
    EXPECT_EQ(a[1].memoryClass, "int_data");
    // .text takes 12 bytes from kBase, and the 8-byte alignment of this section (flag 3, 2 to the
    // power 3) rounds kBase + 12 up to kBase + 16.
    EXPECT_EQ(a[1].address, kBase + 16);
    EXPECT_EQ(a[2].memoryClass, "ext_data");  // .bss
    EXPECT_EQ(a[3].memoryClass, "");          // the module record
    EXPECT_EQ(target.word(kBase), 0x1234u);
    EXPECT_EQ(target.word(kBase + 4), kBase + 8);
    EXPECT_EQ(target.word(kBase + 8), 0xCAFE0000u);
    // Linked value 0x104 plus the section's move from 0x100 to kBase + 16 gives kBase + 20.
    EXPECT_EQ(target.word(kBase + 16), kBase + 16 + 4);
    EXPECT_EQ(symbol("_start"), kBase + 4);
    EXPECT_EQ(symbol("_table"), kBase + 16 + 4);
    EXPECT_EQ(symbol(".bss"), a[2].address);
    EXPECT_EQ(symbol(path), 0u);
    uint32_t unused;
    // $$DLL_Start$$ is external like _start, yet it is kept out of the table; _file_local is left
    // out because of its static class.
    EXPECT_FALSE(symbols.find("$$DLL_Start$$", unused));
    EXPECT_FALSE(symbols.find("_file_local", unused));
    ASSERT_EQ(target.calls().size(), 1u);
    EXPECT_FALSE(target.calls()[0].list);
    EXPECT_EQ(target.calls()[0].address, kBase + 8);
    EXPECT_EQ(target.connects(), 1u);
    EXPECT_EQ(target.disconnects(), 1u);
}

TEST_F(ModuleLoaderTest, UndefinedExternalStopsBeforeAnyDownload) {
    coff_builder b = clientModule();
    b.symbol("_missing", 0, 0, k2test::kClassExternal);
    EXPECT_EQ(load(b), 1u);
    EXPECT_EQ(allMessages(), "Undefined symbol _missing\n|");
    // .text holds 0xCAFE0000 at this offset and unwritten target memory reads as zero, so a zero
    // here proves that the section data never went down.
    EXPECT_EQ(target.word(kBase + 8), 0u) << "no section was downloaded";
    EXPECT_TRUE(target.calls().empty());
    EXPECT_EQ(target.disconnects(), 1u);
}

TEST_F(ModuleLoaderTest, WithoutTheModuleListHeadOnlyAllocationHappens) {
    // The empty table lacks _printf as well, yet only __DLModules is reported: the load gives up
    // at the missing list head before it resolves the module's own externals, and so _start is not
    // entered either.
    symbols = k2::map_symbol_table();
    EXPECT_EQ(load(clientModule()), 1u);
    EXPECT_EQ(allMessages(), "Undefined symbol __DLModules\n|");
    EXPECT_EQ(target.allocations().size(), 3u) << "sections, but no module record";
    EXPECT_EQ(target.writes(), 0u);
    EXPECT_TRUE(target.calls().empty());
    uint32_t unused;
    EXPECT_FALSE(symbols.find("_start", unused));
}

// Each load answers from its own steps: another load that runs while this one allocates (and
// starts a new process-wide record) neither hides this load's error nor lets it go on.
TEST_F(ModuleLoaderTest, ALoadIsSteeredByItsOwnSteps) {
    struct loading_target : k2::memory_target {
        uint32_t allocate(const char* memoryClass, uint32_t size, uint32_t alignment) override {
            k2::map_symbol_table other;
            inner = loadBytes(firmwareImage().bytes(), nullptr, other, "other.out");
            return memory_target::allocate(memoryClass, size, alignment);
        }
        unsigned inner = 99;
    } loading;
    k2::map_symbol_table noList;  // no __DLModules: the list read fails, allocation goes on
    noList.insert("_printf", 0x1234);
    EXPECT_EQ(loadBytes(clientModule().bytes(), &loading, noList), 1u);
    EXPECT_EQ(loading.inner, 0u);
    EXPECT_EQ(loading.allocations().size(), 3u);
    EXPECT_EQ(loading.writes(), 0u) << "no symbol pass, no download";
    EXPECT_TRUE(loading.calls().empty());
    uint32_t unused;
    EXPECT_FALSE(noList.find("_start", unused));
}

// A relocation finding after which the field is still patched (or the section's load address
// pushed) fails the load all the same: the sections are downloaded, but no constructor table and
// no entry point is called. In a byte-addressed section, in one of 16-bit units (whose entries take
// the general path) and in an expression.
TEST_F(ModuleLoaderTest, ARelocationFindingFailsTheLoad) {
    symbols.insert("_far", 0x100000);  // beyond a signed 16-bit field
    const std::string outOfRange =
        "Signed 16-bit relocation out of range, value truncated. Located in input, section .text, "
        "SPC offset 00000000|";
    const struct {
        uint16_t unitBits;
        bool expression;
        std::string messages;
    } cases[] = {{0, false, outOfRange},
                 {16, false, outOfRange},
                 {0, true, "relocation symbol not found: index 99, section .text|"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messages);
        coff_builder b(2);
        const int text = b.section(".text", k2test::kText, k2test::le32({0, 0}), 0);
        if (c.unitBits) b.unitBits(text, c.unitBits).sectionSizeField(text, 4);
        b.section(".pinit", k2test::kData, k2test::le32({0}), 0x100);
        const int far = b.symbol("_far", 0, 0, k2test::kClassExternal);
        b.symbol("$$DLL_Start$$", 0, 1, k2test::kClassExternal);
        if (c.expression) {
            b.relocation(text, 0, 99, k2::kExprPushSymbol);
            b.relocation(text, 0, 0 | 32 << 8 | 32 << 16, k2::kExprStore);
        } else {
            b.relocation(text, 0, far, 87);
        }
        k2::memory_target fresh;
        EXPECT_EQ(loadBytes(b.bytes(), &fresh, symbols), 1u) << allMessages();
        EXPECT_EQ(allMessages(), c.messages);
        EXPECT_GT(fresh.writes(), 0u) << "downloaded";
        EXPECT_TRUE(fresh.calls().empty()) << "neither .pinit nor the entry point";
        EXPECT_EQ(fresh.disconnects(), 1u);
    }
}

TEST_F(ModuleLoaderTest, ConnectAndAllocationFailures) {
    target.failConnect(true);
    EXPECT_EQ(load(clientModule()), 1u);
    EXPECT_EQ(allMessages(), "Connect to I/O failed\n|");
    EXPECT_EQ(target.disconnects(), 0u);
    EXPECT_TRUE(target.allocations().empty());

    k2::memory_target second;
    second.failAllocateFrom(2);
    EXPECT_EQ(loadBytes(clientModule().bytes(), &second, symbols), 2u);
    EXPECT_EQ(allMessages(),
              "Communication failure calling allocate\n|"
              "Communication failure calling allocate\n|")
        << "the second section and the module record";
    EXPECT_EQ(second.allocations().size(), 3u);
    EXPECT_TRUE(second.calls().empty());
}

TEST_F(ModuleLoaderTest, LoadAddressOfADifferentPaddrIsKept) {
    coff_builder b(2);
    // Linked to run at 0x40 but to load at 0x9000. When the two addresses are equal the load
    // address moves along with the run address; when they differ, as here, it must stay.
    b.section(".text", k2test::kText, k2test::le32({1}), 0x40, 0x9000);
    ASSERT_EQ(load(b), 0u) << allMessages();
    coff::coff_reader copy;
    // The relocated copy shows the run address from allocation and the header's load address.
    const auto& names = k2::debugOutputNames().names();
    ASSERT_FALSE(names.empty());
    ASSERT_TRUE(copy.open(names.back()) && copy.readHeaders() && copy.readSectionTable());
    EXPECT_EQ(copy.sections()[0].header.vaddr, kBase);
    EXPECT_EQ(copy.sections()[0].header.paddr, 0x9000u);
    EXPECT_EQ(target.word(kBase), 1u) << "written at the run address";
}

TEST_F(ModuleLoaderTest, NoEntryPointMeansNoCall) {
    coff_builder b(2);
    b.section(".text", k2test::kText, k2test::le32({1}), 0);
    ASSERT_EQ(load(b), 0u) << allMessages();
    EXPECT_TRUE(target.calls().empty());
}

TEST_F(ModuleLoaderTest, CinitRecordsFillAndPatchTheTarget) {
    coff_builder b(2);
    b.emptySection(".bss", k2test::kBss, 64, 0);
    std::vector<uint8_t> cinit;
    auto word = [&](uint32_t v) {
        auto w = k2test::le32({v});
        cinit.insert(cinit.end(), w.begin(), w.end());
    };
    // A .cinit record is a byte count, a destination address and the data, padded so that the next
    // record starts on an 8-byte boundary. The 0xEE filler would show up in the target if it were
    // copied.
    word(5);  // 5 bytes to 0x9000, then 3 filler bytes
    word(0x9000);
    for (uint8_t c : {0x11, 0x22, 0x33, 0x44, 0x55, 0xEE, 0xEE, 0xEE}) cinit.push_back(c);
    word(8);  // 8 bytes to 0x9100, no filler
    word(0x9100);
    word(0xA1A2A3A4);
    word(0xB1B2B3B4);
    // A negative count marks the table of pointers to patch and is in bytes: -8 means two 4-byte
    // addresses. The words at those addresses were written by the record before, so the data must
    // reach the target before the patch reads and adds to it.
    word(uint32_t(-8));  // two pointers get the .bss base added
    word(0x9100);
    word(0x9104);
    word(3);  // ignored: the table has ended
    word(0x9200);
    b.section(".cinit", k2test::kCopy, cinit, 0);
    b.symbol(".bss", 0, 1, k2test::kClassExternal);
    ASSERT_EQ(load(b), 0u) << allMessages();
    const uint32_t bss = symbol(".bss");
    // Reads three bytes past the 5-byte record: zeros there show that the filler was skipped, not
    // written.
    EXPECT_EQ(target.bytes(0x9000, 8),
              std::vector<uint8_t>({0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0}));
    EXPECT_EQ(target.word(0x9100), 0xA1A2A3A4u + bss);
    EXPECT_EQ(target.word(0x9104), 0xB1B2B3B4u + bss);
    EXPECT_EQ(target.word(0x9200), 0u);
    EXPECT_EQ(target.allocations()[0].memoryClass, "ext_data") << ".cinit itself is not allocated";
}

TEST_F(ModuleLoaderTest, CinitRecordsCrossingChunkEnds) {
    coff_builder b(2);
    // The counts and addresses in the table follow the target's byte order, hence be32 in the
    // helper below.
    b.bigEndianTarget();
    std::vector<uint8_t> cinit;
    auto word = [&](uint32_t v) {
        auto w = k2test::be32({v});
        cinit.insert(cinit.end(), w.begin(), w.end());
    };
    // A record of 4100 bytes (4 filler bytes) whose data crosses the first chunk end, then one of
    // 13 bytes. A relocated field at 4094 straddles the chunk end and moves it off the 8-byte
    // grid, so the filler must be counted from the record, not from the piece at hand.
    word(4100);
    // The data starts at section offset 8 and ends at 4108; 4 filler bytes bring the next record
    // to 4112, a multiple of 8. The 4-byte field at 4094 covers 4094 to 4097 and so lies on both
    // sides of offset 4096.
    word(0x20000);
    for (int i = 0; i < 4100; ++i) cinit.push_back(uint8_t(i));
    cinit.insert(cinit.end(), 4, 0xEE);
    word(13);
    word(0x30000);
    for (int i = 0; i < 13; ++i) cinit.push_back(uint8_t(0xC0 + i));
    cinit.insert(cinit.end(), 3, 0xEE);
    word(0);
    int section = b.section(".cinit", k2test::kCopy, cinit, 0);
    // A section-relative entry adds the section's move. .cinit is not allocated and does not move,
    // so the field keeps its value and the byte patterns can be compared unchanged, while the
    // chunk still has to be cut around it.
    b.relocation(section, 4094, -1, 17);
    ASSERT_EQ(load(b), 0u) << allMessages();
    const std::vector<uint8_t> first = target.bytes(0x20000, 4101);
    for (int i = 0; i < 4100; ++i) ASSERT_EQ(first[size_t(i)], uint8_t(i)) << i;
    // One byte beyond the record: 0xEE here would mean that filler was taken for data.
    EXPECT_EQ(first[4100], 0);
    const std::vector<uint8_t> second = target.bytes(0x30000, 14);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(second[size_t(i)], uint8_t(0xC0 + i)) << i;
    EXPECT_EQ(second[13], 0);
}

TEST_F(ModuleLoaderTest, PinitTablesAreCalledBeforeTheEntryPoint) {
    coff_builder b(2);
    b.optionalHeader(0x4);
    b.section(".text", k2test::kText, k2test::le32({0, 0}), 0);
    // Twelve bytes linked at 0x100, allocated after .text. The relocation address is given in
    // linked terms, so 0x100 names the first word.
    int pinit = b.section(".pinit", k2test::kData, k2test::le32({0, 4, 0}), 0x100);
    b.relocation(pinit, 0x100, -1, 17);
    ASSERT_EQ(load(b), 0u) << allMessages();
    ASSERT_EQ(target.calls().size(), 2u);
    EXPECT_TRUE(target.calls()[0].list);
    const uint32_t pinitAddress = target.allocations()[1].address;
    EXPECT_EQ(target.calls()[0].address, pinitAddress);
    // Counted in words: 12 bytes make 3, and zero entries are included in the count passed to the
    // target.
    EXPECT_EQ(target.calls()[0].count, 3u);
    EXPECT_FALSE(target.calls()[1].list);
    EXPECT_EQ(target.calls()[1].address, 0x4u) << "the optional header's entry point";
}

namespace {

// Decoded form of a module record in target memory: link to the next record and that record's
// size, three 16-bit fields, the time stamp, then one pair of addresses for each section.
struct record_view {
    uint32_t next;
    uint16_t nextSize, one, magic, count;
    uint32_t stamp;
    std::vector<std::pair<uint32_t, uint32_t>> addresses;
};

// Assembles the 16-bit fields low byte first, so it suits little-endian targets only. The header
// takes 16 bytes and the pairs follow at 8 bytes each; count is taken from the target, so the
// address must be that of a real record.
record_view recordAt(const k2::memory_target& t, uint32_t at) {
    const std::vector<uint8_t> b = t.bytes(at, 16);
    record_view r;
    r.next = t.word(at);
    r.nextSize = uint16_t(b[4] | b[5] << 8);
    r.one = uint16_t(b[6] | b[7] << 8);
    r.magic = uint16_t(b[8] | b[9] << 8);
    r.count = uint16_t(b[10] | b[11] << 8);
    r.stamp = t.word(at + 12);
    for (unsigned i = 0; i < r.count; ++i)
        r.addresses.push_back({t.word(at + 16 + 8 * i), t.word(at + 20 + 8 * i)});
    return r;
}

}  // namespace

TEST_F(ModuleLoaderTest, ModuleRecordsAreAppendedToListsOfZeroOneAndThree) {
    std::vector<uint32_t> records;
    for (uint32_t n = 0; n < 4; ++n) {
        const unsigned writesBefore = target.writes();
        ASSERT_EQ(load(file(clientModule(0x100 + n), "m" + std::to_string(n) + ".out")), 0u)
            << allMessages();
        // The record is allocated after the sections, so it is the last request of each load.
        records.push_back(target.allocations().back().address);
        // 16 bytes of header, three pairs of 8 bytes and 8 reserved bytes at the end make 48,
        // which is also the size stored in the link that points at the record.
        EXPECT_EQ(target.allocations().back().size, 24u + 8 * 3);
        EXPECT_EQ(target.allocations().back().alignment, 0u);
        EXPECT_GT(target.writes(), writesBefore);
    }
    EXPECT_EQ(target.word(kListHead), records[0]);
    EXPECT_EQ(target.bytes(kListHead + 4, 2), std::vector<uint8_t>({48, 0}));
    for (uint32_t n = 0; n < 4; ++n) {
        const record_view r = recordAt(target, records[n]);
        // Appending goes to the tail: each load fills in the link of the previous record, and the
        // newest keeps a zero link and a zero size. The list head is written only for the first.
        EXPECT_EQ(r.next, n < 3 ? records[n + 1] : 0u) << n;
        EXPECT_EQ(r.nextSize, n < 3 ? 48 : 0) << n;
        EXPECT_EQ(r.one, 1);
        EXPECT_EQ(r.magic, 121);
        EXPECT_EQ(r.count, 3);
        EXPECT_EQ(r.stamp, 0x100 + n);
        // The client's sections have equal run and load addresses, so both halves of the pair must
        // agree.
        EXPECT_EQ(r.addresses[0].first, r.addresses[0].second);
        EXPECT_EQ(target.bytes(records[n] + 40, 8), std::vector<uint8_t>(8, 0)) << "reserved";
    }
}

TEST_F(ModuleLoaderTest, AttachFindsTheModuleByTimeStamp) {
    ASSERT_EQ(load(file(clientModule(0x111), "a.out")), 0u);
    ASSERT_EQ(load(file(clientModule(0x222), "b.out")), 0u);
    const uint32_t loadedStart = symbol("_start");
    const unsigned writes = target.writes();

    // Another process: it knows the firmware and finds b.out on the target.
    k2::map_symbol_table later;
    ASSERT_EQ(loadBytes(firmwareImage(kListHead).bytes(), nullptr, later, "firmware.out"), 0u);
    EXPECT_EQ(k2::attachModule(temp.file("b.out").c_str(), target, later), 0u) << allMessages();
    uint32_t start = 0;
    ASSERT_TRUE(later.find("_start", start));
    EXPECT_EQ(start, loadedStart);
    EXPECT_EQ(target.writes(), writes) << "attach writes nothing";
    EXPECT_EQ(k2::attachModule(temp.file("b.out").c_str(), target, later), 0u);
    EXPECT_EQ(target.connects(), 3u) << "the second attach of a known path returns at once";

    ASSERT_TRUE(clientModule(0x333).write(temp.file("c.out")));
    EXPECT_EQ(k2::attachModule(temp.file("c.out").c_str(), target, later), 1u);
    EXPECT_EQ(allMessages(),
              "Unable to retrieve dynamic module " + temp.file("c.out") + " by timestamp\n|");
}

// A module loaded again gets a new copy rather than its old copy truncated and rewritten (which
// common file systems write out to the disk at its close): another name of the old copy still
// holds the old bytes.
TEST_F(ModuleLoaderTest, ALoadAgainMakesANewCopyInsteadOfRewritingTheOldOne) {
    std::filesystem::create_directory(temp.file("again"));
    coff_builder first = clientModule();
    first.section(".debug", k2test::kCopy, k2test::le32({1, 2}), 0);
    ASSERT_EQ(load(file(first, "again/probesvcv2.out")), 0u) << allMessages();
    const std::string copyPath = k2::debugOutputNames().names().back();
    const std::string oldBytes = k2test::readFile(copyPath);
    std::error_code code;
    std::filesystem::remove(copyPath + ".old", code);
    std::filesystem::create_hard_link(copyPath, copyPath + ".old", code);
    if (code) GTEST_SKIP() << "no hard links here: " << code.message();

    coff_builder second = clientModule();
    second.section(".debug", k2test::kCopy, k2test::le32({3, 4, 5, 6, 7, 8}), 0);
    ASSERT_EQ(load(file(second, "again/probesvcv2.out")), 0u) << allMessages();
    EXPECT_EQ(k2test::readFile(copyPath + ".old"), oldBytes);
    EXPECT_NE(k2test::readFile(copyPath), oldBytes);
    std::filesystem::remove(copyPath + ".old", code);
}

#ifndef _WIN32
// The copy's last bytes reach its file only when it is closed. A close that cannot write them
// (here: a file size limit, as a full disk would) fails the load as a failed write of the headers
// does; it once passed for a complete copy.
TEST_F(ModuleLoaderTest, ACopyThatCannotBeWrittenAtItsCloseFailsTheLoad) {
    coff_builder b(2);
    b.section(".text", k2test::kText, k2test::le32({1}), 0);  // no symbols: only headers to write
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 8;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const unsigned errors = loadBytes(b.bytes(), nullptr, symbols);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(allMessages(), "Error writing header\n|");
}
#endif

// A module in memory loads exactly as its file does (target memory, calls, symbols, relocated
// copy) and attaches the same way.
TEST_F(ModuleLoaderTest, ModuleFromMemoryLoadsAsItsFile) {
    const coff_builder module = clientModule();
    const std::string path = file(module, "probesvcv2.out");
    k2::map_symbol_table memorySymbols = symbols;
    ASSERT_EQ(load(path), 0u) << allMessages();
    const std::string copyPath = k2::debugOutputNames().names().back();
    const std::string copyOfFile = k2test::readFile(copyPath);

    k2::memory_target fromMemory;
    ASSERT_EQ(loadBytes(module.bytes(), &fromMemory, memorySymbols, path), 0u) << allMessages();
    EXPECT_EQ(k2test::readFile(copyPath), copyOfFile);
    EXPECT_EQ(memorySymbols.entries(), symbols.entries());
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> fileRuns, memoryRuns;
    target.forEachWrittenRun([&](uint32_t at, const auto& run) { fileRuns.push_back({at, run}); });
    fromMemory.forEachWrittenRun([&](uint32_t at, const auto& run) {
        memoryRuns.push_back({at, run});
    });
    EXPECT_EQ(memoryRuns, fileRuns);
    ASSERT_EQ(fromMemory.calls().size(), target.calls().size());
    EXPECT_EQ(fromMemory.calls()[0].address, target.calls()[0].address);

    k2::map_symbol_table later;
    ASSERT_EQ(readSymbols(firmwareImage(kListHead)), 0u);
    ASSERT_EQ(loadBytes(firmwareImage(kListHead).bytes(), nullptr, later, "firmware.out"), 0u);
    const std::string bytes = module.bytes();
    const k2::module_bytes image{path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                 bytes.size()};
    EXPECT_EQ(k2::attachModule(image, fromMemory, later), 0u) << allMessages();
    uint32_t start = 0;
    ASSERT_TRUE(later.find("_start", start));
    EXPECT_EQ(start, symbol("_start"));
}

// What a memory load cannot open fails as a missing file does; no bytes is an empty file.
TEST_F(ModuleLoaderTest, ModuleFromMemoryThatCannotBeRead) {
    const uint8_t someByte = 0xC2;
    const struct {
        k2::module_bytes module;
        std::string messages;
    } cases[] = {
        {{nullptr, &someByte, 1}, "Open failed on file (null)\n|"},
        {{"m.out", nullptr, 22}, "Open failed on file m.out\n|"},
        {{"m.out", nullptr, 0}, "Read error reading coff header\n|"},
        {{"m.out", &someByte, 1}, "Read error reading coff header\n|"},
    };
    for (const auto& c : cases) {
        k2::map_symbol_table forLoad = symbols, forAttach = symbols;
        EXPECT_EQ(k2::loadModule(c.module, &target, forLoad), 1u) << c.messages;
        EXPECT_EQ(allMessages(), c.messages);
        EXPECT_EQ(k2::attachModule(c.module, target, forAttach), 1u) << c.messages;
        EXPECT_EQ(allMessages(), c.messages);
        EXPECT_EQ(target.connects(), 0u);
    }
}

TEST_F(ModuleLoaderTest, RelocatedCopyCarriesFinalAddressesAndValues) {
    std::filesystem::create_directory(temp.file("dir.v2"));
    coff_builder b = clientModule();
    b.optionalHeader(0x8, 0, 0);
    int debug = b.section(".debug", k2test::kCopy, k2test::le32({0x10, 0x20}), 0);
    b.relocation(debug, 4, 1, 17);  // _start's delta added to the word at byte 4
    const std::string path = file(b, "dir.v2/probesvcv2.out");
    ASSERT_EQ(load(path), 0u) << allMessages();
    const auto& names = k2::debugOutputNames().names();
    ASSERT_FALSE(names.empty());
    const std::string copyPath = names.back();
    char work[4096];
    ASSERT_TRUE(k2::makeWorkDirectory(work, sizeof work));
    EXPECT_EQ(copyPath, std::string(work) + "probesvcv2.sym");

    coff::coff_reader copy;
    ASSERT_TRUE(copy.open(copyPath));
    // The string table has to be read before the sections: ".data_frequent_" is longer than the 8
    // characters a COFF section header holds and is stored there.
    ASSERT_TRUE(copy.readHeaders() && copy.readStringTable() && copy.readSectionTable());
    EXPECT_EQ(copy.header().timeStamp, 0x1111u);
    EXPECT_EQ(copy.optionalHeader().entryPoint, kBase + 8);
    EXPECT_EQ(copy.sections()[0].header.vaddr, kBase);
    EXPECT_EQ(copy.sections()[0].header.paddr, kBase);
    EXPECT_EQ(copy.sections()[1].header.vaddr, kBase + 16);
    EXPECT_EQ(copy.sections()[1].name, ".data_frequent_");
    std::vector<uint32_t> values;
    // Auxiliary entries occupy symbol indexes of their own, so the step is 1 + auxCount; a plain
    // increment would decode _table's auxiliary entry as a symbol.
    for (uint32_t i = 0; i < copy.header().symbolCount;) {
        coff::symbol_entry s;
        const uint8_t *raw, *aux;
        ASSERT_TRUE(copy.readSymbol(i, s, &raw, &aux));
        values.push_back(s.value);
        if (aux) {
            EXPECT_EQ(aux[0], 0xA5) << "auxiliary entries are copied unchanged";
        }
        i += 1 + s.auxCount;
    }
    // _printf (external: raw value), _start, $$DLL_Start$$, _table, .bss, _file_local.
    ASSERT_EQ(values.size(), 6u);
    // _printf was resolved to 0x1234 for linking, but the copy keeps the undefined symbol's raw
    // value 0.
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], kBase + 4);
    EXPECT_EQ(values[2], kBase + 8);
    EXPECT_EQ(values[3], kBase + 16 + 4);
    // Static symbols are relocated in the copy although they never reach the symbol table: 0x100
    // at link time becomes the section's run address.
    EXPECT_EQ(values[5], kBase + 16);
    // The copy section's data, relocated, at its own offset; downloaded sections stay zero.
    const std::string bytes = k2test::readFile(copyPath);
    const auto layout = b.offsets();
    // The casts to uint8_t come first because char may be signed, and a byte of 0x80 or more would
    // otherwise spread ones into the higher bits.
    auto wordAt = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(wordAt(layout.rawData[3]), 0x10u);
    // _start moved from 4 to kBase + 4, a delta of kBase, which is added to the stored 0x20.
    EXPECT_EQ(wordAt(layout.rawData[3] + 4), 0x20u + kBase);
    // The input has 0xCAFE0000 at this place.
    EXPECT_EQ(wordAt(layout.rawData[0] + 8), 0u);
}

TEST(RelocatedCopyName, IsTheBaseNameWithSym) {
    EXPECT_EQ(k2::relocatedCopyName("/x/y/probesvcv2.out"), "probesvcv2.sym");
    EXPECT_EQ(k2::relocatedCopyName("C:\\dtc\\probesvcv2.out"), "probesvcv2.sym");
    EXPECT_EQ(k2::relocatedCopyName("/x/dir.v2/module"), "dir.sym");
    EXPECT_EQ(k2::relocatedCopyName("module"), "module.sym");
}

// The copy of a COFF0 module of the other byte order keeps the input's own layout: 20-byte file
// header, 40-byte section headers, 10-byte relocation entries, all in the file's byte order.
TEST_F(ModuleLoaderTest, RelocatedCopyOfACoff0ModuleKeepsItsLayout) {
    coff_builder b(0);
    // Only the file's own structures are big-endian; the section data below stays in the
    // little-endian order of the target.
    b.bigEndianFile();
    int text = b.section(".text", k2test::kText, k2test::le32({0x4}), 0);
    int debug = b.section(".debug", k2test::kCopy, k2test::le32({0x8, 0x10}), 0);
    b.symbol("_g", 0x4, 1, k2test::kClassExternal);
    b.relocation(text, 0, -1, 17);
    b.relocation(debug, 4, 0, 17);
    b.relocation(debug, 0, -1, 6);
    ASSERT_EQ(load(b), 0u) << allMessages();
    const std::string copyPath = k2::debugOutputNames().names().back();
    coff::coff_reader copy;
    ASSERT_TRUE(copy.open(copyPath));
    ASSERT_TRUE(copy.readHeaders() && copy.readStringTable() && copy.readSectionTable());
    EXPECT_EQ(copy.fileFormat(), coff::format::coff0);
    EXPECT_TRUE(copy.swapped());
    ASSERT_EQ(copy.sections().size(), 2u);
    EXPECT_EQ(copy.sections()[0].name, ".text");
    EXPECT_EQ(copy.sections()[0].header.vaddr, kBase);
    EXPECT_EQ(copy.sections()[1].name, ".debug");
    EXPECT_EQ(copy.sections()[1].header.relocationCount, 2u);
    EXPECT_EQ(copy.sections()[1].header.flags, k2test::kCopy);
    copy.startRelocations(copy.sections()[1].header);
    coff::relocation_entry first, second;
    // The entries are read in sequence from where startRelocations left off, and && keeps that
    // order: first is the entry at address 4, second the section-relative one.
    ASSERT_TRUE(copy.readRelocation(first) && copy.readRelocation(second));
    EXPECT_EQ(first.address, 4u);
    EXPECT_EQ(first.type, 17);
    EXPECT_EQ(second.symbolIndex, -1);
    EXPECT_EQ(second.type, 6);
    std::vector<uint8_t> data(8);
    copy.startRawData(copy.sections()[1].header, 8);
    ASSERT_EQ(copy.readRawData(data.data(), 8), 8u);
    // The first word is section-relative to .debug, which is not allocated and does not move, so
    // 0x8 stays. The second takes _g's delta, kBase + 4 less 4, and becomes 0x10 + kBase.
    EXPECT_EQ(data, k2test::le32({0x8, 0x10 + kBase}));
}

// In a temporary directory where ".ZK" may be written by others, the relocated copy goes into
// this user's own ".ZK-<uid>"; when that one is refused too, the load fails with a message that
// names both folders and why.
TEST_F(ModuleLoaderTest, RelocatedCopyGoesToTheUsersOwnFolderWhenTheSharedOneIsRefused) {
    const TemporaryDirectoryIn inTemp(temp.path());
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(temp.file(".ZK")));
    ASSERT_EQ(chmod(temp.file(".ZK").c_str(), 0777), 0);
    const std::string own = temp.file(".ZK" + ZK_CORE::platform::userFolderSuffix());
    const std::string path = file(clientModule(), "probesvcv2.out");
    ASSERT_EQ(load(path), 0u) << allMessages();
    const auto& names = k2::debugOutputNames().names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), own + "/emulation/" + std::to_string(ZK_CORE::platform::processId()) +
                                "/probesvcv2.sym");
    EXPECT_TRUE(k2test::fileExists(names.back()));
    EXPECT_FALSE(k2test::fileExists(temp.file(".ZK/emulation")));

    k2::debugOutputNames().removeAll();
    k2test::TempDir elsewhere;
    std::filesystem::remove_all(own);
    ASSERT_NO_THROW(std::filesystem::create_directory_symlink(elsewhere.path(), own));
    EXPECT_EQ(load(path), 1u);
    EXPECT_EQ(allMessages(), "Outfile creation failed for infile " + path + "\nNo work folder: " +
                                 temp.file(".ZK") + " may be written by its group or others; " +
                                 own + " is a link\n|");
    EXPECT_FALSE(k2test::fileExists(elsewhere.file("emulation")));
}

namespace {

// Refuses to open the files whose names end in `suffix`; the rest goes to the operating system.
class RefusingOpens : public ZK_CORE::platform::EnvWrapper {
  public:
    explicit RefusingOpens(std::string suffix) : suffix_(std::move(suffix)) {}
    std::FILE* openPrivateFile(const char* name, const char* mode) override {
        const std::string text = name;
        if (text.size() >= suffix_.size() &&
            text.compare(text.size() - suffix_.size(), suffix_.size(), suffix_) == 0)
            return nullptr;
        return EnvWrapper::openPrivateFile(name, mode);
    }

  private:
    std::string suffix_;
};

}  // namespace

// The work folder is there but the relocated copy cannot be made in it (a full disk, a file
// system gone read-only): the load fails with the one message that names the copy, and no name
// of a copy that does not exist is kept for the debugger.
TEST_F(ModuleLoaderTest, ARelocatedCopyThatCannotBeOpenedFailsTheLoadNamingIt) {
    const std::string path = file(clientModule(), "probesvcv2.out");
    RefusingOpens refusing(".sym");
    const ZK_CORE::platform::ScopedEnv inPlace(refusing);
    char directory[4096];
    ASSERT_TRUE(k2::makeWorkDirectory(directory, sizeof directory));
    const size_t namesBefore = k2::debugOutputNames().names().size();
    EXPECT_EQ(load(path), 1u);
    EXPECT_EQ(allMessages(),
              "Outfile creation failed for infile " + std::string(directory) + "probesvcv2.sym\n|");
    EXPECT_EQ(k2::debugOutputNames().names().size(), namesBefore);
}
