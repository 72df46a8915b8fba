// kestrel2 coff dump and coff link as their own process on inputs the loader must refuse or
// escape: names that are bytes, not UTF-8, and paths that are no regular file.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/environment.h"
#include "platform/new_file.h"
#include "support/coff_builder.h"
#include "support/temp_dir.h"
#include "tools/tool_process.h"

namespace k2test {
namespace {

class CoffToolTest : public testing::Test {
  public:
    CoffToolTest() { ZK_CORE::platform::setEnvironment("TMPDIR", temp_.path()); }
    TempDir temp_;
};

// Section, symbol and file names are bytes: the JSON document escapes each byte outside printable
// ASCII as \xHH and a backslash as \\, and the text listing shows the same.
TEST_F(CoffToolTest, DumpEscapesNamesThatAreNotUtf8) {
    coff_builder b(2);
    b.section(
        "\xFF\xFE"
        "a\\b",
        kText, le32({0}), 0);
    b.symbol("caf\xE9", 0, 1, kClassExternal);
    b.symbol("a_long_name_\x80\x01", 4, 1, kClassExternal);
    const std::string path = temp_.file("m\xE9.out");
    ASSERT_TRUE(b.write(path));

    const ToolResult json = runTool({"coff", "dump", "--json", path});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json doc = json.json();
    // Each backslash of the path (Windows' separators) is shown doubled.
    std::string shown;
    for (char c : temp_.file("m")) shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(doc["file"], shown + "\\xE9.out");
    EXPECT_EQ(doc["sections"][0]["name"], "\\xFF\\xFEa\\\\b");
    EXPECT_EQ(doc["symbols"][0]["name"], "caf\\xE9");
    EXPECT_EQ(doc["symbols"][1]["name"], "a_long_name_\\x80\\x01");

    const ToolResult text = runTool({"coff", "dump", path});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(" caf\\xE9\n"), std::string::npos) << text.out;
}

// What is not a regular file fails like a missing file, with the loader's message and exit
// status 1, in every command that reads a module.
TEST_F(CoffToolTest, PathsThatAreNoRegularFileAreRefused) {
    const std::string folder = temp_.file("folder.out");
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(folder));
    coff_builder b(2);
    b.section(".text", kText, le32({0}), 0);
    const std::string module = temp_.file("module.out");
    ASSERT_TRUE(b.write(module));
    for (const std::string& bad : {folder, std::string("/dev/zero")}) {
        SCOPED_TRACE(bad);
        const std::string message = "Open failed on file " + bad + "\n";
        const ToolResult dump = runTool({"coff", "dump", "--json", bad});
        EXPECT_EQ(dump.status, 1);
        EXPECT_EQ(dump.json()["errors"], nlohmann::json::array({message}));
        const ToolResult link = runTool({"coff", "link", bad});
        EXPECT_EQ(link.status, 1);
        EXPECT_EQ(link.out, message + "1 errors\n");
        const ToolResult firmware = runTool({"coff", "link", module, "--firmware", bad});
        EXPECT_EQ(firmware.status, 1);
        EXPECT_EQ(firmware.out, message + "1 errors\n");
        // Standard error says why. Under Wine a POSIX device reads as a file, which the loader
        // refuses for what it holds: only the folder has a reason there.
#ifdef _WIN32
        if (bad != folder) continue;
#endif
        const std::string why = "kestrel2: cannot read " + bad + ": " +
                                (bad == folder ? "Is a directory" : "not a regular file") + "\n";
        for (const ToolResult* r : {&dump, &link, &firmware})
            EXPECT_NE(r->err.find(why), std::string::npos) << r->err;
    }
    const ToolResult missing = runTool({"coff", "dump", temp_.file("none.out")});
    EXPECT_NE(missing.err.find("kestrel2: cannot read " + temp_.file("none.out") +
                               ": No such file or directory\n"),
              std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace k2test
