// kestrel2 bringup against the simulator, both as real processes: a first run downloads the
// firmware and the scan-interface module and programs the FPGA, a later run finds them on the DTC;
// the professional board; the tool's own simulator; and failures with the driver's reason.
#include <algorithm>
#include <filesystem>

#include "tools/tool_fixture.h"

namespace k2test {
namespace {

using nlohmann::json;

const char* const kDevice0 = "\\\\.\\KESTREL0";

std::vector<std::string> stepNames(const json& doc) {
    std::vector<std::string> names;
    for (const json& step : doc.at("steps")) names.push_back(step.at("name"));
    return names;
}

// Whether `names` holds `wanted` in this order (other steps may come between).
bool inOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
    auto at = names.begin();
    for (const std::string& name : wanted) {
        at = std::find(at, names.end(), name);
        if (at == names.end()) return false;
        ++at;
    }
    return true;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

using BringupTest = ToolSimTest;

TEST_F(BringupTest, FirstRunBringsTheEmulatorUpAndReadsItsScanChain) {
    start({"--state", "2", "--scan-chain", "0x4BA00477,0x06413041"});
    const ToolResult r = runTool({"bringup", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.json();
    EXPECT_EQ(doc["emulator"], kDevice0);
    EXPECT_EQ(doc["connection"], "kestrel:0");
    EXPECT_EQ(doc["board"], "standard rev 2");
    EXPECT_EQ(doc["firmware"], json({{"path", outputPath("kestrel2.out")}, {"downloaded", true}}));
    EXPECT_EQ(doc["interface"]["name"], "probesvc");
    EXPECT_NE(doc["interface"]["service_id"], 0xFFFF);
    EXPECT_EQ(doc["interface"]["downloaded"], true);
    EXPECT_EQ(doc["fpga_image"], "dtc_top.jbc");
    EXPECT_EQ(doc["scan_chain"], json({0x4BA00477u, 0x06413041u}));
    EXPECT_TRUE(
        inOrder(stepNames(doc), {"find firmware", "copy firmware", "open", "load firmware",
                                 "board kind", "interface lookup", "interface download",
                                 "fpga stage", "fpga program", "bind interface", "scan chain"}))
        << doc["steps"];
    for (const json& step : doc["steps"]) EXPECT_GE(step["ms"].get<double>(), 0) << step;
    EXPECT_FALSE(sim().events("export").empty());
}

TEST_F(BringupTest, LaterRunFindsFirmwareAndModuleOnTheDtc) {
    start({"--state", "2"});
    const ToolResult first = runTool({"bringup", "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    const size_t allocations = sim().events("allocate").size();
    ASSERT_GT(allocations, 0u);

    const ToolResult later = runTool({"bringup", "--json"});
    ASSERT_EQ(later.status, 0) << later.err;
    const json doc = later.json();
    EXPECT_EQ(doc["firmware"]["downloaded"], false);
    EXPECT_EQ(doc["interface"]["downloaded"], false);
    EXPECT_EQ(doc["interface"]["service_id"], first.json()["interface"]["service_id"]);
    EXPECT_EQ(doc["fpga_image"], nullptr) << "nothing downloaded, nothing programmed";
    EXPECT_TRUE(has(stepNames(doc), "interface attach"));
    EXPECT_FALSE(has(stepNames(doc), "interface download"));
    EXPECT_EQ(sim().events("allocate").size(), allocations) << "the module is attached, not placed";
    EXPECT_EQ(doc["scan_chain"], first.json()["scan_chain"]);
}

TEST_F(BringupTest, ProfessionalBoardProgramsItsImageAndTheToolBindsTheInterface) {
    start({"--state", "2", "--product-class", "KESTREL2-HAWKX-A"});
    const ToolResult r = runTool({"bringup", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.json();
    EXPECT_EQ(doc["board"], "professional");
    EXPECT_EQ(doc["fpga_image"], "kestrel2pro.xsvf");
    EXPECT_EQ(doc["interface"]["downloaded"], true);
    EXPECT_TRUE(inOrder(stepNames(doc), {"board kind", "fpga program", "bind interface",
                                         "interface download", "scan chain"}))
        << doc["steps"];
}

TEST_F(BringupTest, TextShowsEachStepAsItEndsAndASummary) {
    start({"--state", "2"});
    const ToolResult r = runTool({"bringup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("Bringing up ") + kDevice0 + "\n", 0), 0u) << r.out;
    for (const char* step : {"find firmware", "copy firmware", "open", "load firmware",
                             "board kind", "interface download", "fpga program", "scan chain"})
        EXPECT_NE(r.out.find(std::string("\n  ") + step), std::string::npos) << step << r.out;
    for (const char* label : {"\nEmulator ", "\nConnection   kestrel:0\n", "\nBoard        ",
                              "\nFirmware     ", "\nInterface    probesvc, service id ",
                              "\nFPGA image   dtc_top.jbc\n", "\nScan chain   0x", "\nTime "})
        EXPECT_NE(r.out.find(label), std::string::npos) << label << r.out;
    EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
}

TEST_F(BringupTest, OwnSimulatorServesTheRunAndGoesWithItsFolder) {
    // The tool's simulator wins over any address setting of the environment.
    setenv("KESTREL_DTC_ADDRESS", "127.0.0.1:1", 1);
    setenv("KESTREL_DTC_ADDRESS_0", "127.0.0.1:1", 1);
    const ToolResult r = runTool({"bringup", "--sim", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.json()["firmware"]["downloaded"], true) << "the simulator waited for its firmware";
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
        EXPECT_NE(entry.path().filename().string().rfind("kestrel2-bringup-", 0), 0u)
            << entry.path();
}

struct failure_case {
    std::vector<std::string> arguments;
    std::string reason;  // the tool's line
    std::string driver;  // what the driver printed
};

TEST_F(BringupTest, FailuresPrintTheDriversReasonAndExitWithOne) {
    start({"--state", "2", "--refuse-open"});
    const std::string firmware = outputPath("kestrel2.out");
    const std::vector<failure_case> cases = {
        {{"bringup", "--name", "\\\\.\\EMU0"},
         "kestrel2 bringup: \\\\.\\EMU0 was not brought up (find firmware failed)\n",
         "Invalid or unexpected parameter value: emuname=\\\\.\\EMU0, mainname=kestrel.out\n"},
        {{"bringup", "3", "--main", "other.out", "--json"},
         "kestrel2 bringup: \\\\.\\KESTREL3 was not brought up (find firmware failed)\n",
         "Invalid or unexpected parameter value: emuname=\\\\.\\KESTREL3, mainname=other.out\n"},
        {{"bringup", "--json"},
         "kestrel2 bringup: \\\\.\\KESTREL0 was not brought up (copy firmware failed)\n",
         "Download failed for file " + firmware + "\n"},
    };
    for (const auto& c : cases) {
        const ToolResult r = runTool(c.arguments);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.arguments);
        EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.driver), std::string::npos) << r.err;
        if (c.arguments.back() == "--json") {
            // One document: the failure with the driver's reason.
            const json doc = r.json();
            const std::string message = doc.at("error").at("message");
            EXPECT_EQ(message.rfind(c.reason.substr(18, c.reason.size() - 19), 0), 0u) << message;
            EXPECT_NE(message.find(c.driver.substr(0, c.driver.size() - 1)), std::string::npos)
                << message;
            EXPECT_TRUE(doc["error"]["code"].is_null());
        }
    }
}

TEST_F(BringupTest, BadUsageExitsWithTwo) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"bringup", "1", "--name", "x"},
          {"bringup", "-1"},
          {"bringup", "zero"},
          {"bringup", "--sim", "--main"}})
        EXPECT_EQ(runTool(arguments).status, 2) << testing::PrintToString(arguments);
}

}  // namespace
}  // namespace k2test
