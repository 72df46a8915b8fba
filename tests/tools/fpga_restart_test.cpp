// kestrel2 fpga and kestrel2 restart against the simulator.
#include <regex>

#include "support/fpga_image.h"
#include "tools/tool_fixture.h"

namespace k2test {
namespace {

TEST_F(ToolSimTest, FpgaRegistersAndProgramming) {
    start();
    ASSERT_EQ(runTool({"fpga", "write", "0x10", "48879"}).status, 0);
    EXPECT_EQ(runTool({"fpga", "read", "16"}).out, "0xBEEF\n");
    EXPECT_EQ(runTool({"fpga", "read", "0x10", "--json"}).json(),
              (nlohmann::json{{"address", 16}, {"value", 0xBEEF}}));

    ASSERT_TRUE(writeFile(staged("dtc_top.jbc"), fpgaImage(1, "jam byte code")));
    const ToolResult r = runTool({"fpga", "program", "img/dtc_top.jbc", "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto programs = sim().events("fpga_program");
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0]["path"], "/tmp/dtc_top.jbc");
    EXPECT_EQ(programs[0]["force"], 1);
}

TEST_F(ToolSimTest, RestartComesBackAndSetsTheClock) {
    start({"--quiet-period", "1"});
    const ToolResult r = runTool({"restart"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(sim().events("restart").size(), 1u);
    const auto writes = sim().events("variables_written");
    ASSERT_EQ(writes.size(), 1u);
    const std::string time = writes[0]["variables"]["time"];
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"))) << time;
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// While the DTC is away the driver reports every refused reconnect; restart itself prints
// nothing on standard output, so those reports go to standard error.
TEST_F(ToolSimTest, RestartKeepsStandardOutputEmptyWhileTheDtcIsAway) {
    start({"--quiet-period", "0", "--reboot-ms", "2500"});
    const ToolResult r = runTool({"restart"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    int refused = 0;
    for (const auto& open : sim().events("open")) refused += open.contains("refused");
    EXPECT_GT(refused, 0) << "the DTC refused reconnects meanwhile";
    EXPECT_NE(r.err.find("the DTC is restarting"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// With no quiet period the tool asks every 100 ms whether the DTC has gone: a DTC back within
// 200 ms is seen gone. The restart ends and says each phase on standard error. (A DTC never seen
// gone is waited for 10 s: restart_display_test.cpp shows what the tool says then, in fake time.)
TEST_F(ToolSimTest, RestartWithoutAQuietPeriodEndsAndSaysWhereItIs) {
    start({"--var", "_quietPeriod=-1", "--reboot-ms", "200"});
    const ToolResult run = runTool({"restart"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    for (const char* line :
         {"restart: restart sent to the DTC\n",
          "restart: waiting for the DTC to go away (at most 10 s)\n",
          "restart: the DTC went away\n", "restart: the DTC is back and its clock is set\n"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
    EXPECT_EQ(sim().events("variables_written").size(), 1u);
}

// The quiet period counts down in place on a terminal; elsewhere it is one line.
TEST_F(ToolSimTest, RestartCountsTheQuietPeriodDownOnATerminal) {
    // The shortest quiet period: two seconds begin, "1 s left" and "0 s left".
    start({"--quiet-period", "1"});
    const ToolResult screen = runToolOnTerminal({"restart"});
    ASSERT_EQ(screen.status, 0) << screen.err;
    for (const char* shown :
         {"\rrestart: quiet period, 1 s left", "\rrestart: quiet period, 0 s left"})
        EXPECT_NE(screen.err.find(shown), std::string::npos) << screen.err;
    const ToolResult log = runTool({"restart"});
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(log.err,
              "restart: restart sent to the DTC\nrestart: quiet period, 1 s left\n"
              "restart: waiting for the DTC to answer again\n"
              "restart: the DTC is back and its clock is set\n");
}

}  // namespace
}  // namespace k2test
