// What a damaged file or a damaged module list in target memory does: a clear loader error, no
// access outside the loader's buffers, no endless loop, and nothing corrupted on the target.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "loader_fixture.h"

using k2test::coff_builder;

namespace {

// The address firmwareImage gives to __DLModules; tests that plant a damaged list write its head
// here.
constexpr uint32_t kListHead = 0x8000;

struct damaged_case {
    const char* what;
    coff_builder (*make)();
    std::string message;
};

// A module with a single section, number 1, that is not absolute. The relocation entries in the
// table refer to it by that number.
coff_builder oneSection(size_t size) {
    coff_builder b(2);
    std::vector<uint8_t> data(size, 0x11);
    b.section(".text", k2test::kText, data, 0);
    return b;
}

const damaged_case kDamagedFiles[] = {
    {"entry before the data already loaded",
     [] {
         // The entries are in descending order: by the time the one at 0x10 is reached, the one at
         // 0x2000 has already moved loading past it.
         coff_builder b = oneSection(0x3000);
         b.relocation(1, 0x2000, -1, 17).relocation(1, 0x10, -1, 17);
         return b;
     },
     "relocation entry at 0x10 lies before the data already loaded of section .text, file input"},
    {"entry beyond the section",
     [] {
         coff_builder b = oneSection(16);
         b.relocation(1, 0x5000, -1, 17);
         return b;
     },
     "relocation entry at 0x5000 lies beyond the end of section .text, file input"},
    {"field past the section's end",
     [] {
         // Offset 14 is inside the 16 bytes, but the field starting there runs over the end, so
         // checking the start address alone would not catch it.
         coff_builder b = oneSection(16);
         b.relocation(1, 14, -1, 17);
         return b;
     },
     "relocation field at 0xe extends beyond the end of section .text, file input"},
    {"field past the end of a section of a whole chunk",
     [] {
         // The section ends exactly where the chunk does, so a field crossing the section's end
         // also leaves the loaded chunk.
         coff_builder b = oneSection(4096);
         b.relocation(1, 4094, -1, 52);
         return b;
     },
     "relocation field at 0xffe extends beyond the end of section .text, file input"},
    {"expression field of a bad container",
     [] {
         // The container size is 12 here, packed as in a normal field geometry. The message prints
         // the type in octal: 0x4016 is 040026.
         coff_builder b = oneSection(16);
         b.relocation(1, 0, 1, 0x4013).relocation(1, 0, 0 | 8 << 8 | 12 << 16, 0x4016);
         return b;
     },
     "bad field geometry in relocation type 040026 found in section .text, file input"},
    {"symbol in a section that does not exist",
     [] {
         coff_builder b = oneSection(4);
         b.symbol("_x", 0, 5, k2test::kClassExternal);
         return b;
     },
     "Section number 5 of symbol _x is out of range\n"},
    {"more relocation entries than the file holds",
     [] {
         // The file holds one real entry; only the count is false. Loading must stop at the first
         // entry that cannot be read instead of trusting the count.
         coff_builder b = oneSection(16);
         b.relocation(1, 0, -1, 17).relocationCountField(1, 0xFFFFFFFF);
         return b;
     },
     "Read error reading relocation\n"},
    {"more symbols than the file holds",
     [] {
         // The string table follows the symbols, so the inflated count places it far beyond the
         // file, and reading its size is what fails.
         coff_builder b = oneSection(4);
         b.symbol("_x", 0, 1, k2test::kClassExternal);
         b.symbolCountField(0xFFFFFFF0);
         return b;
     },
     "Read error reading string count\n"},
    {"incomplete .cinit record",
     [] {
         // The first four bytes are the little-endian number 5; the two left from offset 4 on are
         // too few to complete the record.
         coff_builder b(2);
         b.section(".cinit", k2test::kCopy, {5, 0, 0, 0, 0, 0x90}, 0);
         return b;
     },
     "incomplete record at 0x4 at the end of section .cinit, file input"},
};

}  // namespace

class HardeningTest : public LoaderTest {
  protected:
    // Reading the firmware image defines __DLModules in the symbol table, which leads later loads
    // to the module list in target memory. Without a target, nothing is downloaded.
    void SetUp() override { ASSERT_EQ(readSymbols(firmwareImage(kListHead)), 0u); }
};

TEST_F(HardeningTest, DamagedFilesGiveOneClearError) {
    for (const damaged_case& c : kDamagedFiles) {
        EXPECT_EQ(load(c.make()), 1u) << c.what << ": " << allMessages();
        EXPECT_EQ(allMessages(), c.message + "|") << c.what;
    }
}

TEST_F(HardeningTest, UnterminatedNameInTheStringTable) {
    coff_builder b = oneSection(4);
    b.symbol("_a_long_external_name", 0, 1, k2test::kClassExternal);
    std::string bytes = b.bytes();
    bytes.pop_back();  // the terminating zero of the last name
    // The size field still counts it: the name runs to the end of the table.
    const uint32_t stringsAt = b.offsets().strings;
    bytes[stringsAt] = char(bytes.size() - stringsAt);
    EXPECT_EQ(loadBytes(bytes), 1u);
    EXPECT_EQ(allMessages(), "Name at string table offset 4 has no terminating zero\n|");
}

TEST_F(HardeningTest, ShortModuleRecordInTargetMemory) {
    // A head naming a 16-byte record that claims 3 sections.
    std::vector<uint8_t> head = k2test::le32({0x9000, 16});
    std::vector<uint8_t> record = k2test::le32({0, 0, 121 << 16 | 0, 0});
    // Byte 10 is the low byte of the upper half of the third word, so this replaces the 121 set
    // above with 3.
    record[10] = 3;
    target.write(head.data(), kListHead, 8);
    target.write(record.data(), 0x9000, 16);
    // Counted after the test's own two writes, so that the final comparison shows only what the
    // load wrote.
    const unsigned writes = target.writes();
    EXPECT_EQ(load(oneSection(4)), 1u);
    EXPECT_EQ(allMessages(),
              "Module record at 0x00009000 is shorter than its section count needs\n|");
    EXPECT_EQ(target.bytes(kListHead, 8), head) << "the list is left alone";
    EXPECT_EQ(target.bytes(0x9000, 16), record);
    EXPECT_EQ(target.writes(), writes) << "nothing downloaded or appended";
}

TEST_F(HardeningTest, ModuleListThatNeverEnds) {
    std::vector<uint8_t> head = k2test::le32({0x9000, 24});
    // The first two words have the same layout as the head, address and size of the next record.
    // Following them leads back to this record, and only the limit of 4096 records ends the walk.
    std::vector<uint8_t> record = k2test::le32({0x9000, 24, 0, 0, 0, 0});  // points at itself
    target.write(head.data(), kListHead, 8);
    target.write(record.data(), 0x9000, 24);
    EXPECT_EQ(load(oneSection(4)), 1u);
    EXPECT_EQ(allMessages(), "Module list at __DLModules does not end within 4096 records\n|");
    EXPECT_EQ(target.bytes(0x9000, 24), record);
}

TEST_F(HardeningTest, ModuleListReadFailure) {
    // The module itself is intact; the failure comes from reading the module list on the target.
    target.failRead(true);
    EXPECT_EQ(load(oneSection(4)), 1u);
    EXPECT_EQ(allMessages(), "Communication failure calling read\n|");
}

// Anything that is not a regular file is refused at the open, as a missing file is: a folder
// (whose "size" once became an allocation of several exabytes), a device that never ends, a
// pipe without writer (whose open must not wait), and a link to a folder.
TEST_F(HardeningTest, PathsThatAreNoRegularFileAreNotOpened) {
    const std::string folder = temp.file("folder.out");
    std::filesystem::create_directory(folder);
    std::vector<std::string> paths = {folder};
#ifdef _WIN32
    paths.push_back("NUL");  // devices: no disk file
    paths.push_back("\\\\.\\NUL");
#else
    const std::string pipe = temp.file("pipe.out");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string link = temp.file("link.out");
    std::filesystem::create_directory_symlink(folder, link);
    paths.insert(paths.end(), {std::string("/dev/zero"), pipe, link});
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(load(path), 1u);
        EXPECT_EQ(allMessages(), "Open failed on file " + path + "\n|");
        EXPECT_EQ(k2::loadModule(path.c_str(), nullptr, symbols), 1u) << "a symbols-only read";
    }
    EXPECT_EQ(target.writes(), 0u);
}
