// Writes the seed corpus of the loader fuzzer: small well-formed modules that reach every part of
// the loader (three formats, both byte orders, ordinary and expression relocations, .cinit,
// .pinit, a copy section, long names, auxiliary entries).
#include <cstdio>
#include <string>

#include "support/coff_builder.h"

using k2test::coff_builder;

namespace {

// The sections, symbols and relocations refer to each other by number and address, so moving or
// inserting one means checking the others.
coff_builder seed(int format, bool bigFile, bool bigTarget) {
    coff_builder b(format);
    b.bigEndianFile(bigFile).bigEndianTarget(bigTarget).optionalHeader(0x10).timeStamp(0x5F000000);
    int text = b.section(".text", k2test::kText | k2test::alignFlag(2),
                         k2test::le32({0x100, 0x7FF0 << 7, 0x16 << 4, 0x1FF << 13, 0, 0}), 0);
    // At 16 characters the name exceeds the 8 that a COFF section header holds inline. The first
    // word, 0x104, is the address of the second.
    int data = b.section(".data_frequent_x", k2test::kData, k2test::le32({0x104, 0}), 0x100);
    b.emptySection(".bss", k2test::kBss, 16, 0x200);
    // The count of 5 is followed by an address and two data words, as 5 bytes round up to 8; the
    // next count, 0xFFFFFFFC, therefore starts at byte 16.
    std::vector<uint8_t> cinit =
        k2test::le32({5, 0x9000, 0x44332211, 0x55, uint32_t(-4), 0x9000, 0});
    int ci = b.section(".cinit", k2test::kCopy, cinit, 0);
    b.section(".pinit", k2test::kData, k2test::le32({0x4}), 0x300);
    int dbg = b.section(".debug", k2test::kCopy, k2test::le32({1, 2}), 0);
    int ext = b.symbol("_printf", 0, 0, k2test::kClassExternal, 1);
    // The section numbers count from one in order of creation: .text is 1, .data_frequent_x 2 and
    // .bss 3. The 0 given for _printf marks it undefined.
    b.symbol("$$DLL_Start$$", 0x4, 1, k2test::kClassExternal);
    b.symbol(".bss", 0x200, 3, k2test::kClassExternal);
    b.symbol("a_long_symbol_name_here", 0x104, 2, k2test::kClassStatic);
    b.relocation(text, 0, -1, 17);
    b.relocation(text, 4, ext, 87);
    b.relocation(text, 8, ext, 81);
    b.relocation(text, 12, ext, 83);
    // The six entries at address 16 form one expression, evaluated on a stack, so their order
    // matters.
    b.relocation(text, 16, 5, 0x4013);
    b.relocation(text, 16, 3, 0x4012);
    b.relocation(text, 16, 0, 0x4001);
    b.relocation(text, 16, ext, 0x4011);
    b.relocation(text, 16, 0, 0x4000);
    // In place of a symbol index this packs three numbers eight bits apart: 0, 16 and 32 give
    // 0x201000.
    b.relocation(text, 16, 0 | 16 << 8 | 32 << 16, 0x4016);
    b.relocation(text, 20, 8 | 8 << 8 | 32 << 16, 0x400E);
    b.relocation(text, 20, 0 | 8 << 8 | 32 << 16, 0x4010);
    // Relocations take an address, not an offset: 0x100 is the first word of this section.
    b.relocation(data, 0x100, -1, 6);
    b.relocation(ci, 4, -1, 17);
    b.relocation(dbg, 4, 4, 17);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: loader_fuzz_seeds DIR\n");
        return 2;
    }
    int n = 0;
    // This makes 3 * 2 * 2 = 12 files, the target's byte order changing fastest: seed5 is format 1
    // with a little-endian file and a big-endian target.
    for (int format : {0, 1, 2})
        for (bool bigFile : {false, true})
            for (bool bigTarget : {false, true}) {
                const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
                if (!seed(format, bigFile, bigTarget).write(path)) return 1;
            }
    coff_builder absolute(2);
    absolute.absolute().section(".text", k2test::kText, k2test::le32({1, 2, 3}), 0x1000);
    absolute.symbol("__DLModules", 0x8000, -1, k2test::kClassExternal);
    return absolute.write(std::string(argv[1]) + "/seed_absolute") ? 0 : 1;
}
