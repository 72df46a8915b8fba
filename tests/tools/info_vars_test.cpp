// kestrel2 info and kestrel2 vars against the simulator: what a person sees, the JSON forms, and
// variables written, read back and restored.
#include "tools/tool_fixture.h"

namespace k2test {
namespace {

TEST_F(ToolSimTest, InfoShowsTheEmulatorAsTextAndJson) {
    start({"--var", "serialNum=SN-4711", "--unset", "fpgaRev"});
    const ToolResult text = runTool({"info"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // Labels and values line up in one column; what the DTC does not report shows as "-".
    EXPECT_NE(text.out.find("Serial number       SN-4711\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("FPGA version        -\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Network\n  Configuration     dhcp\n"), std::string::npos) << text.out;

    const nlohmann::json doc = runTool({"info", "--json", "--url", "kestrel:0"}).json();
    EXPECT_EQ(doc["product"], "KESTREL2 emulator (simulated)");
    EXPECT_EQ(doc["serial_number"], "SN-4711");
    EXPECT_EQ(doc["firmware_version"], "1.6.0.0");
    EXPECT_EQ(doc["board_revision"], "2");
    EXPECT_TRUE(doc["fpga_version"].is_null());
    EXPECT_EQ(doc["network"]["address"], "127.0.0.1");
    EXPECT_EQ(doc["network"]["hardware_address"], "02:00:00:00:00:01");
}

TEST_F(ToolSimTest, VarsSetGetListAndRestoreRoundTrip) {
    start();
    const ToolResult set =
        runTool({"vars", "set", "dtcName=bench two", "_logMask=3", "note=a=b", "--json"});
    ASSERT_EQ(set.status, 0) << set.err;
    // What the DTC holds after the write, read back.
    EXPECT_EQ(set.json(),
              (nlohmann::json{{"dtcName", "bench two"}, {"_logMask", "3"}, {"note", "a=b"}}));
    EXPECT_EQ(sim().control("var get dtcName"), "ok bench two");

    EXPECT_EQ(runTool({"vars", "get", "note"}).out, "note=a=b\n");
    EXPECT_EQ(runTool({"vars", "--json", "get", "dtcName"}).json()["dtcName"], "bench two");
    const nlohmann::json all = runTool({"vars", "--json"}).json();
    EXPECT_EQ(all["epkRev"], "1.6.0.0");
    EXPECT_EQ(all["_logMask"], "3");
    const ToolResult listed = runTool({"vars", "list"});
    EXPECT_EQ(listed.out.rfind("addrConf=dhcp\naddrIo=local\n", 0), 0u) << listed.out;

    ASSERT_EQ(runTool({"vars", "restore"}).status, 0);
    EXPECT_EQ(runTool({"vars", "get", "dtcName"}).out, "dtcName=kestrel2-sim\n");
    EXPECT_EQ(sim().events("restore").size(), 1u);
}

TEST_F(ToolSimTest, VarsSetRefusesWhatCannotTravelAsOneVariableLine) {
    start();
    // A line feed would start a second variable on the wire; an empty value is never sent; bytes
    // outside printable ASCII would be dropped or changed on the way.
    for (const char* assignment : {"noequals", "=value", "name=", "a=1\nepkRev=0.0.0.0",
                                   "a=tab\there", "a=gr\xC3\xBC\xC3\x9F"}) {
        const ToolResult r = runTool({"vars", "set", assignment});
        EXPECT_EQ(r.status, 2) << assignment;
        EXPECT_NE(r.err.find(assignment), std::string::npos) << r.err;
    }
    EXPECT_TRUE(sim().events("variables_written").empty());
    EXPECT_EQ(sim().control("var get epkRev"), "ok 1.6.0.0");
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// A name given twice is written twice, in order: the DTC holds the last value, which is what
// set checks and shows, once per name.
TEST_F(ToolSimTest, VarsSetOfOneNameTwiceHoldsTheLastValue) {
    start();
    const ToolResult r = runTool({"vars", "set", "dtcName=one", "note=x", "dtcName=two"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "dtcName=two\nnote=x\n");
    EXPECT_EQ(sim().control("var get dtcName"), "ok two");
}

}  // namespace
}  // namespace k2test
