// kestrel2-mksamples as a real process: a run without size options writes exactly the build's
// files, larger variants have their size and still link, a custom FPGA image has kind 0, and bad
// command lines and unwritable folders answer their exit status.
#include <zlib.h>

#include "samples/sample_fixture.h"
#include "support/child_process.h"

namespace {

using k2test::readFile;

// Runs the generator to its end.
k2test::ChildResult mksamples(const std::vector<std::string>& arguments) {
    // The program and its arguments travel as one list, with the path of the built tool as the
    // first word.
    std::vector<std::string> words{k2test::outputPath("kestrel2-mksamples")};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return k2test::runChild(std::move(words));
}

class Generator : public SampleTest {
  protected:
    // GoogleTest makes a new fixture object for each test, so what one test generates is not seen
    // by the next.
    k2test::TempDir folder;
};

// What a run without size options has to produce. Both tests that compare with the build's output
// walk this list, so a sample missing from it goes unchecked.
const char* const kSampleFiles[] = {"kestrel2.out", "probesvcv2.out", "dtc_top.jbc",
                                    "dtc_top_legacy.jbc", "kestrel2pro.xsvf"};

TEST_F(Generator, WritesTheBuildsFilesByteForByte) {
    const auto run = mksamples({"--out", folder.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : kSampleFiles) {
        const std::string ours = readFile(folder.file(name));
        // Two empty strings would compare equal, so the generated file must first be shown to hold
        // something.
        EXPECT_FALSE(ours.empty()) << name;
        EXPECT_EQ(ours, readFile(built(name))) << name;
    }
}

// --out makes its folder, and the folders above it, when missing; nothing is left under a
// temporary name.
TEST_F(Generator, MakesTheOutputFolder) {
    const std::string out = folder.file("new/samples");
    const auto run = mksamples({"--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : kSampleFiles) {
        EXPECT_EQ(readFile(out + "/" + name), readFile(built(name))) << name;
        EXPECT_FALSE(k2test::fileExists(out + "/" + name + ".partial")) << name;
    }
}

TEST_F(Generator, LargerVariantsHaveTheirSizeAndStillLink) {
    // 1 MiB (1048576 bytes) and 256 KiB (262144 bytes). Each file may exceed its size by at most
    // three bytes, so the firmware file has 1048576 to 1048579.
    const uint32_t firmwareSize = 1u << 20, moduleSize = 256u << 10;
    const auto run =
        mksamples({"--out", folder.path(), "--firmware-size", std::to_string(firmwareSize),
                   "--module-size", std::to_string(moduleSize)});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string firmwareFile = readFile(folder.file("kestrel2.out"));
    const std::string moduleFile = readFile(folder.file("probesvcv2.out"));
    EXPECT_GE(firmwareFile.size(), firmwareSize);
    EXPECT_LE(firmwareFile.size(), firmwareSize + 3);
    EXPECT_GE(moduleFile.size(), moduleSize);
    EXPECT_LE(moduleFile.size(), moduleSize + 3);
    EXPECT_NE(fileWord(moduleFile, 4), fileWord(readFile(built("probesvcv2.out")), 4))
        << "another time stamp than the standard module's";

    // Both loads share the fixture's target and symbol table, so the firmware goes first and the
    // module is loaded on top of what it left there.
    k2::load_summary firmware, module;
    ASSERT_EQ(load(folder.file("kestrel2.out"), firmware), 0u);
    ASSERT_EQ(load(folder.file("probesvcv2.out"), module), 0u);
    // The extra size has to be in the loaded code and not just at the end of the file: .text needs
    // at least 1048576 - 1024 = 1047552 bytes.
    EXPECT_GE(sectionNamed(firmware, ".text").size, firmwareSize - 1024);
    // The entry point is the address of a descriptor in target memory: its first word is the magic
    // number and its second points at the service name, read here as eight letters and the closing
    // zero.
    EXPECT_EQ(word(module.entryPoint), kServiceMagic);
    EXPECT_EQ(target.bytes(word(module.entryPoint + 4), 9),
              std::vector<uint8_t>({'p', 'r', 'o', 'b', 'e', 's', 'v', 'c', 0}));
}

TEST_F(Generator, WritesOnlyACustomFpgaImageWhenAskedForOne) {
    const std::string path = folder.file("custom.jbc");
    const auto run = mksamples({"--custom-fpga", path, "--fpga-size", "100"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string image = readFile(path);
    // 16 bytes of header, the 100 bytes asked for and a 4-byte checksum. The checksum covers only
    // the data from offset 16 and therefore lies at 16 + 100 = 116.
    ASSERT_EQ(image.size(), 120u);
    // The explicit length keeps the two zero bytes; without it the string would end after six
    // characters.
    EXPECT_EQ(image.substr(0, 8), std::string("K2FPGA\0\0", 8));
    EXPECT_EQ(fileWord(image, 8), 0u) << "kind: custom";
    EXPECT_EQ(fileWord(image, 12), 100u);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(image.data() + 16), 100);
    EXPECT_EQ(fileWord(image, 116), uint32_t(crc));
    EXPECT_FALSE(k2test::fileExists(folder.file("kestrel2.out")));
}

TEST_F(Generator, BadCommandLinesAndUnwritableFoldersFail) {
    struct bad_case {
        std::vector<std::string> arguments;
        int status;
    };
    // This folder is never made. Unlike --out, --custom-fpga does not create the folders above its
    // file.
    const std::string missing = folder.file("missing");
    const std::string plain = folder.file("plain");
    // No folder can be made below a plain file, whatever rights the test runs with.
    k2test::writeFile(plain, "a file, not a folder");
    // Status 1 means the output could not be made, status 2 that the command line was refused:
    // nothing to write, a size beyond 32 bits, or options of the two modes mixed.
    const bad_case cases[] = {
        {{"--out", plain + "/samples"}, 1},
        {{"--custom-fpga", missing + "/custom.jbc"}, 1},
        {{}, 2},
        {{"--out", folder.path(), "--firmware-size", "99999999999"}, 2},
        {{"--out", folder.path(), "--custom-fpga", folder.file("c.jbc")}, 2},
        {{"--custom-fpga", folder.file("c.jbc"), "--module-size", "4"}, 2},
    };
    for (const bad_case& c : cases) {
        const auto run = mksamples(c.arguments);
        EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.arguments) << run.err;
        // Only the cases with status 1 are sure to have the path as their second argument; one of
        // the others has no arguments at all, so the index must stay inside this check.
        if (c.status == 1) {
            EXPECT_NE(run.err.find("kestrel2-mksamples: cannot "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.arguments[1]), std::string::npos) << run.err;
        }
    }
    // Two of the refused command lines name this file, and neither may have written it.
    EXPECT_FALSE(k2test::fileExists(folder.file("c.jbc")));
}

}  // namespace
