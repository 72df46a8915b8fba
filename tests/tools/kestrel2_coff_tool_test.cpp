// The kestrel2 tool's "coff dump" and "coff link", run as their own process on files the COFF
// builder writes: what they print, the exit status, the Intel HEX file, and that the relocated
// copy of a dry run and its work folder are gone once the tool has ended.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "loader/loader_fixture.h"
#include "support/child_process.h"
#include "support/sim_process.h"

#include <nlohmann/json.hpp>

using k2test::coff_builder;

// Each test builds its COFF input with module() or by hand, hands the path to tool() and judges
// the finished process by its exit status, stdout and stderr. The child's temporary directory lies
// inside the fixture's own, so a test can look there afterwards for what the tool left behind.
class ToolTest : public LoaderTest {
  protected:
    // Runs kestrel2 with `arguments`, its temporary directory in ours.
    k2test::ChildResult tool(std::vector<std::string> arguments) {
        // The program's path goes in front of the caller's words, so tests pass just the
        // subcommand and its options.
        arguments.insert(arguments.begin(), k2test::outputPath("kestrel2"));
        k2test::ChildOptions options;
        // Windows takes the temporary directory from TMP (then TEMP).
        options.environment = {"TMPDIR=" + temp.path(), "TMP=" + temp.path(),
                               "TEMP=" + temp.path()};
        return k2test::runChild(std::move(arguments), options);
    }

    // A small module that needs one symbol from outside. Linked alone it fails on _printf; linked
    // with the firmware image it loads. The tests below depend on its exact sizes, symbol order
    // and values, so a change here shifts their expected numbers.
    coff_builder module() {
        coff_builder b(2);
        b.timeStamp(0xABCD);
        // Two words, 8 bytes in all: the first is the 0 that the relocation patches, the second
        // must come through a link unchanged.
        int text = b.section(".text", k2test::kText | k2test::alignFlag(2),
                             k2test::le32({0, 0x11223344}), 0);
        b.section(".pinit", k2test::kData, k2test::le32({0}), 0x100);
        // Section 0 and value 0 leave this external undefined. It is added first, so it has symbol
        // index 0, which the relocation refers to.
        int printf_ = b.symbol("_printf", 0, 0, k2test::kClassExternal);
        // Value 4 in section 1, which is .text: with a base of 0x2000FFF8 it lands at 0x2000FFFC,
        // the address the link test expects to be called.
        b.symbol("$$DLL_Start$$", 4, 1, k2test::kClassExternal);
        b.symbol("_module_global_name", 0, 1, k2test::kClassExternal, 1);
        b.relocation(text, 0, printf_, 6);
        return b;
    }
};

TEST_F(ToolTest, DumpListsHeadersSectionsSymbolsAndRelocations) {
    const k2test::ChildResult r = tool({"coff", "dump", file(module())});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0x00C2 (COFF2, little-endian file)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("time stamp    0x0000ABCD"), std::string::npos);
    EXPECT_NE(r.out.find(".text"), std::string::npos);
    EXPECT_NE(r.out.find("text"), std::string::npos);
    EXPECT_NE(r.out.find("_module_global_name"), std::string::npos);
    // The type of the module's one relocation, in decimal and hex.
    EXPECT_NE(r.out.find("6 (0x0006)"), std::string::npos) << r.out;
}

TEST_F(ToolTest, DumpAsJson) {
    // The same module in the other file byte order. The values expected below are those given to
    // the builder, so the reader has to swap the header fields, not just recognise the format.
    const k2test::ChildResult r = tool({"coff", "dump", "--json", file(module().bigEndianFile())});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["header"]["format"], "COFF2");
    EXPECT_EQ(doc["header"]["file_byte_order"], "big");
    EXPECT_EQ(doc["header"]["time_stamp"], 0xABCD);
    ASSERT_EQ(doc["sections"].size(), 2u);
    EXPECT_EQ(doc["sections"][0]["name"], ".text");
    // alignFlag(2) takes a power of two, so the dump shows 1 << 2 = 4 bytes.
    EXPECT_EQ(doc["sections"][0]["alignment"], 4);
    EXPECT_EQ(doc["sections"][0]["size"], 8);
    ASSERT_EQ(doc["symbols"].size(), 3u);
    // The auxiliary entry is reported as a count on its symbol and not as a symbol of its own,
    // which is why the list has three entries.
    EXPECT_EQ(doc["symbols"][2]["name"], "_module_global_name");
    EXPECT_EQ(doc["symbols"][2]["aux"], 1);
    ASSERT_EQ(doc["relocations"].size(), 1u);
    EXPECT_EQ(doc["relocations"][0]["type"], 6);
    EXPECT_EQ(doc["relocations"][0]["symbol"], 0);
    EXPECT_TRUE(doc["errors"].empty());
}

TEST_F(ToolTest, DumpOfADamagedFileFails) {
    const std::string path = temp.file("bad.out");
    // The first two bytes, 0x34 0x12, read low byte first as 0x1234, the number the message must
    // show.
    ASSERT_TRUE(k2test::writeFile(path, std::string("\x34\x12", 2) + std::string(30, '\0')));
    const k2test::ChildResult r = tool({"coff", "dump", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Bad File Header 1234\n");
}

namespace {

// Decodes Intel HEX, checking every record's checksum.
std::map<uint32_t, uint8_t> decodeIntelHex(const std::string& text, bool& valid) {
    std::map<uint32_t, uint8_t> bytes;
    std::istringstream lines(text);
    std::string line;
    uint32_t upper = 0;
    valid = false;
    while (std::getline(lines, line)) {
        // The shortest record is a colon and ten hex digits: count, two address bytes, type and
        // checksum.
        if (line.size() < 11 || line[0] != ':') return bytes;
        std::vector<uint8_t> b;
        for (size_t i = 1; i + 1 < line.size(); i += 2)
            b.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
        uint8_t sum = 0;
        for (uint8_t v : b) sum = uint8_t(sum + v);
        // The checksum byte makes the sum of the whole record 0 modulo 256: 02+00+00+04+20+00 is
        // 0x26, and 0xDA brings it to 0x100. The 5 counts the bytes around the data.
        if (sum != 0 || b.size() != size_t(b[0]) + 5) return bytes;
        const uint32_t offset = uint32_t(b[1]) << 8 | b[2];
        // A type 4 record gives the upper 16 address bits for the data records after it: 0x2000
        // makes upper 0x20000000, and offset 0xFFF8 then means 0x2000FFF8.
        if (b[3] == 0x04) upper = (uint32_t(b[4]) << 8 | b[5]) << 16;
        if (b[3] == 0x00)
            for (size_t i = 0; i < b[0]; ++i) bytes[upper + offset + uint32_t(i)] = b[4 + i];
        if (b[3] == 0x01) {
            valid = true;
            return bytes;
        }
    }
    return bytes;
}

}  // namespace

TEST_F(ToolTest, LinkAgainstFirmwareWritesIntelHexAndPrintsTheCalls) {
    const std::string firmware = file(firmwareImage(), "firmware.out");
    const std::string hex = temp.file("image.hex");
    // The base lies 8 bytes below a 64 KB boundary, so .text fills the space up to it and .pinit
    // starts at 0x20010000. That forces a second upper-address record into the HEX file.
    const k2test::ChildResult r = tool({"coff", "link", file(module()), "--firmware", firmware,
                                        "--base", "0x2000FFF8", "--ihex", hex, "--map"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The call list is .pinit, one word long, at 0x2000FFF8 + 8; its entry is called at .text + 4.
    EXPECT_NE(r.out.find("callList 0x20010000 1\ncall 0x2000FFFC\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  .text            0x2000FFF8 0x2000FFF8 0x00000008"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0x2000FFF8  _module_global_name"), std::string::npos);
    EXPECT_NE(r.out.find("0x00001234  _printf"), std::string::npos);
    // The last nine characters, line feed included: the error count has to end the output.
    EXPECT_EQ(r.out.substr(r.out.size() - 9), "0 errors\n");
    bool valid = false;
    // A text file: its lines end with CR LF on Windows.
    const std::string raw = k2test::readFile(hex);
    std::string text = raw;
    // Without the carriage returns the searches below can end in a plain line feed on every
    // system.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
#ifdef _WIN32
    EXPECT_NE(raw.find(":020000042000DA\r\n"), std::string::npos) << raw;
#else
    EXPECT_EQ(text, raw) << "LF line ends";
#endif
    const auto bytes = decodeIntelHex(text, valid);
    ASSERT_TRUE(valid) << text;
    EXPECT_NE(text.find(":020000042000DA\n"), std::string::npos) << text;
    EXPECT_NE(text.find(":020000042001D9\n"), std::string::npos) << "the run crosses 64 KB";
    // The first word was 0 and now holds _printf's firmware address 0x1234, low byte first; the
    // second is the untouched 0x11223344.
    const uint8_t expected[] = {0x34, 0x12, 0, 0, 0x44, 0x33, 0x22, 0x11};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(bytes.at(0x2000FFF8 + i), expected[i]) << i;
    EXPECT_EQ(bytes.count(0x8000), 1u) << "the module list head was written";
    // The dry run's relocated copy went with the tool's process, and its emptied work folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
        EXPECT_NE(entry.path().extension(), ".sym") << entry.path();
    // The folder has to exist: this shows that the dry run did work under this temporary
    // directory, so finding no .sym file above means something. is_empty would also throw on a
    // missing path.
    ASSERT_TRUE(std::filesystem::exists(temp.file(".ZK/emulation")));
    EXPECT_TRUE(std::filesystem::is_empty(temp.file(".ZK/emulation")));
}

TEST_F(ToolTest, LinkWithAnUndefinedExternalFails) {
    // No firmware is given, so nothing defines _printf.
    const k2test::ChildResult r = tool({"coff", "link", file(module())});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Undefined symbol _printf\n1 errors\n");
}

// The Intel HEX file is written whole or not at all: a failed load leaves a file of its name as
// it was (and makes none), a folder that cannot take it says why; no temporary file is left.
TEST_F(ToolTest, IntelHexIsWrittenWholeOrNotAtAll) {
    const std::string folder = temp.file("out");
    std::filesystem::create_directory(folder);
    const std::string hex = folder + "/module.hex";
    ASSERT_TRUE(k2test::writeFile(hex, "old"));
    // Leaving out --firmware is what makes this load fail, on the undefined _printf.
    const k2test::ChildResult failed = tool({"coff", "link", file(module()), "--ihex", hex});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(hex + " not written: the load failed\n"), std::string::npos)
        << failed.err;
    EXPECT_EQ(k2test::readFile(hex), "old");
    const std::string firmware = file(firmwareImage(), "firmware.out");
    const k2test::ChildResult none =
        tool({"coff", "link", file(module()), "--ihex", folder + "/new.hex"});
    EXPECT_EQ(none.status, 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/new.hex"));
    const std::string missing = folder + "/no/such/folder.hex";
    // With the firmware the load itself succeeds, so the exit status of 1 comes from the file that
    // cannot be written.
    const k2test::ChildResult unwritable =
        tool({"coff", "link", file(module()), "--firmware", firmware, "--ihex", missing});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write " + missing + ": No such file or directory\n"),
              std::string::npos)
        << unwritable.err;
    const k2test::ChildResult done =
        tool({"coff", "link", file(module()), "--firmware", firmware, "--ihex", hex});
    EXPECT_EQ(done.status, 0) << done.err;
    // A colon starts every Intel HEX record, so the old text has been replaced.
    EXPECT_EQ(k2test::readFile(hex).substr(0, 1), ":");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Checked after all four runs, so a leftover from any of them, failed or not, would show. With
    // one name expected, the unspecified directory order does not matter.
    EXPECT_EQ(names, (std::vector<std::string>{"module.hex"}));
}

TEST_F(ToolTest, BadBaseIsRefused) {
    // Nine hex digits, 33 bits: cut to 32 bits it would pass as 0xFFFFFFFF, so it must be refused
    // and not truncated.
    const k2test::ChildResult r = tool({"coff", "link", file(module()), "--base", "0x1FFFFFFFF"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("not a 32-bit address"), std::string::npos) << r.err;
}
