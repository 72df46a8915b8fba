// Failures of the kestrel2 tool: the client's exception text on standard error with exit status
// 1, bad usage with 2, and the help that lists every command.
#include "tools/tool_fixture.h"

namespace k2test {
namespace {

// The error text is compared for equality, so an additional line on standard error fails the case,
// and each expected text must carry its final newline.
struct failure_case {
    std::vector<std::string> arguments;
    std::string error;  // the whole of standard error
};

TEST_F(ToolSimTest, FailuresPrintTheReasonAndExitWithOne) {
    // Writing variables fails on the DTC, and says why.
    start({"--fail-procedure", "1", "--fail-error", "flash is read-only"});
    ASSERT_TRUE(writeFile(local("empty.bin"), ""));
    const std::string rpc = "remote procedure call failed : ";
    const std::vector<failure_case> cases = {
        {{"vars", "get", "EPKREV"}, "invalid variable name : EPKREV\n"},
        {{"vars", "set", "dtcName=x"},
         rpc + "failed while writing the DTC configuration : flash is read-only\n"},
        {{"rm", "gone.bin"},
         rpc + "failed while removing a file from the DTC : remove: /tmp/gone.bin: no such file\n"},
        {{"upload", "gone.bin", local("gone.bin")},
         rpc + "failed while uploading a file from the DTC : fetch: /tmp/gone.bin: no such file\n"},
        {{"download", local("missing.bin")},
         "cannot read " + local("missing.bin") + ": No such file or directory\n"},
        {{"download", temp_.path()}, "cannot read " + temp_.path() + ": it is a folder\n"},
        {{"download", local("empty.bin")},
         local("empty.bin") +
             " is empty: nothing was sent, and /tmp/empty.bin on the DTC is left as it was\n"},
        {{"install", "none.tar.gz"},
         rpc +
             "failed while storing a file to the DTC : install: /tmp/none.tar.gz: no such file\n"},
        {{"fpga", "program", "missing.jbc"},
         rpc + "failed while programming fpga : program fpga: /tmp/missing.jbc: no such file\n"},
    };
    for (const auto& c : cases) {
        const ToolResult r = runTool(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments[0];
        EXPECT_EQ(r.err, c.error);
    }
    // The driver's own report, with the system's reason, comes first, on standard error too.
    const ToolResult r = runTool({"info", "--url", "nowhere:0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("E_RPCENV_IO_ERROR(-6) No connection: Load of nowhere_io", 0), 0u)
        << r.err;
    const std::string last =
        rpc + "failed to open the DTC configuration service for url nowhere:0\n";
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), last.size())), last) << r.err;
    EXPECT_FALSE(fileExists(local("gone.bin")));
}

TEST_F(ToolSimTest, AnOlderDtcRefusesChecksums) {
    start({"--epk-rev", "1.5.2.0"});
    const ToolResult r = runTool({"checksum", "/tmp/x", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "version error : checksum feature not supported by this dtc\n");
    EXPECT_EQ(r.json(), (nlohmann::json{{"error",
                                         {{"message",
                                           "version error : checksum feature not "
                                           "supported by this dtc"},
                                          {"code", 2}}}}));
}

// A plain TEST without the simulator fixture: these command lines are run with no simulator
// started by the test.
TEST(ToolUsage, BadUsageExitsWithTwo) {
    // The empty list runs the tool with no command at all. The numeric cases sit just outside
    // their ranges: 0x100000000 is one past 32 bits, 0x10000 is one past 16 bits, and -1 lies
    // below zero.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"vars", "get"},
        {"fpga", "read", "0x100000000"},
        {"fpga", "write", "0x10", "0x10000"},
        {"fpga", "write", "0x10", "-1"},
        {"download"},
        {"info", "--bogus"},
    };
    for (const auto& arguments : cases) {
        const ToolResult r = runTool(arguments);
        // The first case has no element to index, so the message falls back to an empty text.
        EXPECT_EQ(r.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(r.err, "");
    }
}

TEST(ToolUsage, HelpListsEveryCommand) {
    const ToolResult r = runTool({"--help"});
    ASSERT_EQ(r.status, 0);
    for (const char* command : {"bringup", "list", "info", "vars", "restart", "download", "upload",
                                "rm", "checksum", "install", "fpga", "coff"})
        EXPECT_NE(r.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    const ToolResult vars = runTool({"vars", "--help"});
    EXPECT_EQ(vars.status, 0);
    EXPECT_NE(vars.out.find("--url"), std::string::npos);
    EXPECT_NE(vars.out.find("restore"), std::string::npos);
}

// The wait without limit is the default; both the tool's and a command's help say how to bound it.
TEST(ToolUsage, HelpSaysHowToBoundTheWait) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"bringup", "--help"}}) {
        const ToolResult r = runTool(arguments);
        ASSERT_EQ(r.status, 0);
        // The line break is part of the text sought, so rewrapping the help fails this check even
        // when the words stay the same.
        EXPECT_NE(r.out.find("without limit unless\nKESTREL_DTC_WAIT_MS"), std::string::npos)
            << r.out;
    }
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// With --json every failure is one JSON document on standard output, whatever failed: the
// connection (the driver's report goes to standard error), the client, a host file, the usage.
TEST_F(ToolSimTest, JsonFailuresAreOneDocument) {
    start();
    struct row {
        std::vector<std::string> arguments;
        int status;
        nlohmann::json code;
    };
    const std::vector<row> rows = {
        {{"info", "--json", "--address", "127.0.0.1:1"}, 1, 14},
        {{"vars", "--json", "get", "NOPE"}, 1, nullptr},
        {{"upload", "gone.bin", local("gone.bin"), "--json"}, 1, 14},
        {{"download", local("missing.bin"), "--json"}, 1, nullptr},
        {{"checksum", "--json"}, 2, nullptr},
        {{"frobnicate", "--json"}, 2, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.arguments));
        const ToolResult run = runTool(r.arguments);
        EXPECT_EQ(run.status, r.status);
        nlohmann::json doc;
        ASSERT_NO_THROW(doc = run.json()) << run.out;
        ASSERT_EQ(doc.size(), 1u);
        const std::string message = doc["error"]["message"];
        EXPECT_FALSE(message.empty());
        if (!r.code.is_null()) {
            EXPECT_EQ(doc["error"]["code"], r.code);
        }
        // The reason is on standard error as well.
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    // The driver's report names the system's reason for the refused connect.
    EXPECT_NE(runTool({"info", "--json", "--address", "127.0.0.1:1"})
                  .err.find("(connect to 127.0.0.1:1: "),
              std::string::npos);
}

}  // namespace
}  // namespace k2test
