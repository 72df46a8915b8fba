// The kestrel2 tool's global options: --version, --address (over the environment, its port's
// edges), -v/--verbose, and the message of a missing or unknown command.
#include <regex>

#include "platform/environment.h"
#include "tools/tool_fixture.h"

namespace k2test {
namespace {

// The whole output has to match, so an extra line or a missing final newline fails. For example,
// "kestrel2 1.2.3 (commit 0123456789ab-modified, Release)" plus a newline passes, while a commit
// shortened to 7 digits does not.
TEST(ToolUsage, VersionSaysTheVersionCommitAndBuildType) {
    const ToolResult r = runTool({"--version"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex(R"(kestrel2 \d+\.\d+\.\d+ \(commit ([0-9a-f]{12}(-modified)?|unknown), )"
                          R"([A-Za-z ]+\)\n)")))
        << r.out;
}

TEST(ToolUsage, AMissingOrUnknownCommandListsTheCommands) {
    // Compared as part of the complete error text, so adding, renaming or reordering a command
    // means changing this list too.
    const std::string commands =
        "; the commands are bringup, list, info, vars, restart, download, upload, rm, checksum, "
        "install, update, fpga, coff (kestrel2 --help lists them)\n";
    // Global options ahead of the command don't count as one: an address alone still lacks a
    // command, and after -v the next word is the one reported, without the "x" that follows it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "kestrel2: a command is required" + commands},
        {{"--address", "127.0.0.1:1"}, "kestrel2: a command is required" + commands},
        {{"frobnicate"}, "kestrel2: unknown command 'frobnicate'" + commands},
        {{"-v", "frobnicate", "x"}, "kestrel2: unknown command 'frobnicate'" + commands},
    };
    for (const auto& [arguments, error] : cases) {
        const ToolResult r = runTool(arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, error);
    }
}

// --address wins over KESTREL_DTC_ADDRESS and KESTREL_DTC_ADDRESS_<n>, before or after the
// command; ports from 1 to 65535 are taken.
TEST_F(ToolSimTest, AddressNamesThisRunsDtc) {
    start();
    const std::string address = sim().address();
    // Both variables name ports other than the simulator's, so a run that preferred either of them
    // would not print the simulator's epkRev.
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", "127.0.0.1:1");
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS_0", "127.0.0.1:2");
    for (const auto& arguments :
         {std::vector<std::string>{"--address", address, "vars", "get", "epkRev"},
          std::vector<std::string>{"vars", "get", "epkRev", "--address", address}}) {
        const ToolResult r = runTool(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "epkRev=1.6.0.0\n");
    }
    ZK_CORE::platform::unsetEnvironment("KESTREL_DTC_ADDRESS_0");
    struct row {
        const char* address;
        int status;  // 1: taken, and nothing listens there; 2: refused as bad usage
    };
    // The status tells the two refusals apart: 65535 and 1 pass the parser and fail only at the
    // connect, while 65536, 0, an empty or absent port and "unix:" with nothing after it stop at
    // the parser.
    for (const row& r :
         {row{"127.0.0.1:65535", 1}, row{"127.0.0.1:65536", 2}, row{"127.0.0.1:0", 2},
          row{"127.0.0.1:1", 1}, row{"127.0.0.1:", 2}, row{"127.0.0.1", 2}, row{"unix:", 2}}) {
        const ToolResult run = runTool({"--address", r.address, "info"});
        EXPECT_EQ(run.status, r.status) << r.address << run.err;
    }
}

TEST_F(ToolSimTest, VerboseShowsTheClientsLogOnStandardError) {
    start();
    const ToolResult r = runTool({"-v", "vars", "get", "epkRev"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Exact equality shows that -v adds nothing to standard output, so scripts can still parse it.
    EXPECT_EQ(r.out, "epkRev=1.6.0.0\n");
    // Only the start of the line is checked, because what follows "in " is left open.
    EXPECT_NE(r.err.find("kestrel2: ECOM trace log with every level (mask 0xFFFFFFFF) in "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("connecting to kestrel:0 ... \n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace k2test
