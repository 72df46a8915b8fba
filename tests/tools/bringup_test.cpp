// kestrel2 bringup against the simulator, both as real processes: a first run downloads the
// firmware and the scan-interface module and programs the FPGA, a later run finds them on the DTC;
// the professional board; the tool's own simulator; and failures with the driver's reason.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/environment.h"
#include "support/child_process.h"
#include "tools/tool_fixture.h"

namespace k2test {
namespace {

using nlohmann::json;

const char* const kDevice0 = "\\\\.\\KESTREL0";

// Uses at, which throws when the document has no steps or a step has no name, so a malformed
// summary fails the test rather than giving a short list.
std::vector<std::string> stepNames(const json& doc) {
    std::vector<std::string> names;
    for (const json& step : doc.at("steps")) names.push_back(step.at("name"));
    return names;
}

// Whether `names` holds `wanted` in this order (other steps may come between).
bool inOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
    auto at = names.begin();
    for (const std::string& name : wanted) {
        // Each search resumes just past the previous match, so {a, b, c} holds {a, c} but not {c,
        // a}, and a name wanted twice needs two separate entries.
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
    // The two identifiers given to the simulator must come back in the same order in the
    // scan_chain check below.
    start({"--state", "2", "--scan-chain", "0x4BA00477,0x06413041"});
    const ToolResult r = runTool({"bringup", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.json();
    EXPECT_EQ(doc["emulator"], kDevice0);
    EXPECT_EQ(doc["connection"], "kestrel:0");
    EXPECT_EQ(doc["board"], "standard rev 2");
    // The whole object is compared, so a missing or additional key under "firmware" fails as well
    // as a wrong value.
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
    // Zero is accepted, so a step too short to measure does not fail the run.
    for (const json& step : doc["steps"]) EXPECT_GE(step["ms"].get<double>(), 0) << step;
    EXPECT_FALSE(sim().events("export").empty());
}

TEST_F(BringupTest, LaterRunFindsFirmwareAndModuleOnTheDtc) {
    start({"--state", "2"});
    const ToolResult first = runTool({"bringup", "--json"});
    ASSERT_EQ(first.status, 0) << first.err;
    // The count is taken between the two runs. The later run must leave it unchanged, which shows
    // that it placed nothing new on the DTC.
    const size_t allocations = sim().events("allocate").size();
    // Without this guard the equality at the end would also hold if neither run had recorded an
    // allocation.
    ASSERT_GT(allocations, 0u);

    const ToolResult later = runTool({"bringup", "--json"});
    ASSERT_EQ(later.status, 0) << later.err;
    const json doc = later.json();
    EXPECT_EQ(doc["firmware"]["downloaded"], false);
    EXPECT_EQ(doc["interface"]["downloaded"], false);
    EXPECT_EQ(doc["interface"]["service_id"], first.json()["interface"]["service_id"]);
    // The key must hold JSON null here, not an empty string or the name of the image from the
    // first run.
    EXPECT_EQ(doc["fpga_image"], nullptr) << "nothing downloaded, nothing programmed";
    EXPECT_TRUE(has(stepNames(doc), "interface attach"));
    EXPECT_FALSE(has(stepNames(doc), "interface download"));
    EXPECT_EQ(sim().events("allocate").size(), allocations) << "the module is attached, not placed";
    // The first run's chain serves as the reference, so the test does not depend on which devices
    // the simulator presents by default.
    EXPECT_EQ(doc["scan_chain"], first.json()["scan_chain"]);
}

// Many debuggers starting at once on one running DTC: every connect is taken (none dropped from a
// full listen queue), every process is brought up, each with a client id of its own.
TEST_F(BringupTest, SixtyHostProcessesAtOnceOnOneDtcAllSucceedWithTheirOwnClientIds) {
    start({"--state", "2"});
    ASSERT_EQ(runTool({"bringup", "--json"}).status, 0);
    const std::size_t handshakesBefore = sim().events("handshake").size();
    constexpr int kProcesses = 60;
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < kProcesses; ++i)
        runs.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{outputPath("kestrel2"), "bringup", "--json"}));
    for (auto& run : runs) {
        const ChildResult result = run->wait(60000);
        EXPECT_EQ(result.status, 0) << result.err;
        if (result.status == 0) {
            EXPECT_EQ(nlohmann::json::parse(result.out)["firmware"]["downloaded"], false);
        }
    }
    const std::vector<json> handshakes = sim().events("handshake");
    std::set<std::uint32_t> ids;
    for (std::size_t i = handshakesBefore; i < handshakes.size(); ++i)
        ids.insert(handshakes[i].at("client_id").get<std::uint32_t>());
    EXPECT_GE(ids.size(), std::size_t(kProcesses));
    EXPECT_EQ(ids.size(), handshakes.size() - handshakesBefore) << "a client id given twice";
}

TEST_F(BringupTest, ProfessionalBoardProgramsItsImageAndTheToolBindsTheInterface) {
    start({"--state", "2", "--product-class", "KESTREL2-HAWKX-A"});
    const ToolResult r = runTool({"bringup", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = r.json();
    EXPECT_EQ(doc["board"], "professional");
    EXPECT_EQ(doc["fpga_image"], "kestrel2pro.xsvf");
    EXPECT_EQ(doc["interface"]["downloaded"], true);
    // The order differs from the standard board's: here the FPGA is programmed and the interface
    // bound before the interface download, whereas the first-run test expects the download before
    // the FPGA steps.
    EXPECT_TRUE(inOrder(stepNames(doc), {"board kind", "fpga program", "bind interface",
                                         "interface download", "scan chain"}))
        << doc["steps"];
}

TEST_F(BringupTest, TextShowsEachStepAsItEndsAndASummary) {
    start({"--state", "2"});
    const ToolResult r = runTool({"bringup"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the start, so this demands that the
    // output begins with the heading.
    EXPECT_EQ(r.out.rfind(std::string("Bringing up ") + kDevice0 + "\n", 0), 0u) << r.out;
    for (const char* step : {"find firmware", "copy firmware", "open", "load firmware",
                             "board kind", "interface download", "fpga program", "scan chain"})
        EXPECT_NE(r.out.find(std::string("\n  ") + step), std::string::npos) << step << r.out;
    // The leading newline ties each label to the start of a line. Where a value is included, the
    // padding between label and value is checked too, so a change to the column width fails here.
    for (const char* label : {"\nEmulator ", "\nConnection   kestrel:0\n", "\nBoard        ",
                              "\nFirmware     ", "\nInterface    probesvc, service id ",
                              "\nFPGA image   dtc_top.jbc\n", "\nScan chain   0x", "\nTime "})
        EXPECT_NE(r.out.find(label), std::string::npos) << label << r.out;
    EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
}

TEST_F(BringupTest, OwnSimulatorServesTheRunAndGoesWithItsFolder) {
    // The tool's simulator wins over any address setting of the environment.
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", "127.0.0.1:1");
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS_0", "127.0.0.1:1");
    const ToolResult r = runTool({"bringup", "--sim", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.json()["firmware"]["downloaded"], true) << "the simulator waited for its firmware";
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
        EXPECT_NE(entry.path().filename().string().rfind("kestrel2-bringup-", 0), 0u)
            << entry.path();
}

// On a terminal the steps that move bytes (the firmware's copy and load, the interface's
// download) show the bytes so far and the rate on their line; elsewhere only the steps' lines.
TEST_F(BringupTest, StepsThatMoveBytesShowTheirProgressOnATerminal) {
    ChildOptions options;
    options.out = ChildStream::terminal;
    const ChildResult screen = runChild({outputPath("kestrel2"), "bringup", "--sim"}, options);
    ASSERT_EQ(screen.status, 0) << screen.out << screen.err;
    for (const char* step : {"copy firmware", "load firmware", "interface download"}) {
        const size_t at = screen.out.find(std::string("\r  ") + step);
        ASSERT_NE(at, std::string::npos) << step << screen.out;
        const std::string line = screen.out.substr(at, screen.out.find('\n', at) - at);
        EXPECT_NE(line.find(" B"), std::string::npos) << line;
        EXPECT_NE(line.find("/s"), std::string::npos) << line;
    }
    const ToolResult plain = runTool({"bringup", "--sim"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find('\r'), std::string::npos) << plain.out;
}

// The reason must open standard error, while the driver's text may stand anywhere in it, so other
// driver output between or after them is tolerated.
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

#ifndef _WIN32  // folder modes, owners and links
// A ".ZK" in the temporary directory that is not this user's own (another user's, or one that
// others may write) does not stop a bring-up: the log and the relocated copy of the interface
// module go to this user's own ".ZK-<uid>". Only a link planted there too fails the module load,
// naming both folders. Without a planted folder nothing changes. No work folder is left behind.
struct shared_folder_case {
    const char* what;
    std::function<bool(const std::string& temp)> plant;  // false: the row cannot be set up
    std::string folder;  // where the log goes, relative to the temporary directory; empty: failure
};

bool plantFolder(const std::string& path, mode_t mode) {
    return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0;
}

// Another user's ".ZK" when this process may give it away; else one that others may write,
// which is refused the same way.
bool plantForeignFolder(const std::string& path) {
    if (!plantFolder(path, 0755)) return false;
    const struct passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (nobody) return chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    return chmod(path.c_str(), 0777) == 0;
}

TEST_F(BringupTest, SharedFolderOfAnotherUserFallsBackToTheUsersOwn) {
    const std::string own = ".ZK-" + std::to_string(geteuid());
    const std::vector<shared_folder_case> cases = {
        {"nothing planted", [](const std::string&) { return true; }, ".ZK/emulation"},
        {"another user's .ZK", [](const std::string& t) { return plantForeignFolder(t + ".ZK"); },
         own + "/emulation"},
        {"a .ZK/emulation that others may write",
         [](const std::string& t) {
             return plantFolder(t + ".ZK", 0700) && plantFolder(t + ".ZK/emulation", 01777);
         },
         own + "/emulation"},
        {"and a link at the fallback",
         [own](const std::string& t) {
             return plantForeignFolder(t + ".ZK") && plantFolder(t + "elsewhere", 0700) &&
                    symlink((t + "elsewhere").c_str(), (t + own).c_str()) == 0;
         },
         ""},
    };
    int n = 0;
    for (const shared_folder_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string temp = local("case" + std::to_string(n++)) + "/";
        ASSERT_TRUE(std::filesystem::create_directory(temp));
        ASSERT_TRUE(c.plant(temp));
        ZK_CORE::platform::setEnvironment("TMPDIR", temp);
        start({"--state", "2"});
        const ToolResult r = runTool({"bringup", "--json"});
        if (c.folder.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE((r.out + r.err).find("No work folder: " + temp + ".ZK "), std::string::npos)
                << r.out << r.err;
            EXPECT_NE((r.out + r.err).find(temp + own + " is a link"), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(temp + "elsewhere/emulation"));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.json()["interface"]["downloaded"], true);
        EXPECT_TRUE(std::filesystem::exists(temp + c.folder + "/kestrel_ecom.io.kestrel.0.log"));
        if (c.folder == ".ZK/emulation") {
            EXPECT_FALSE(std::filesystem::exists(temp + own)) << "a normal run makes no fallback";
        }
        for (const auto& entry : std::filesystem::directory_iterator(temp + c.folder))
            EXPECT_FALSE(entry.is_directory()) << entry.path() << " was left behind";
    }
    ZK_CORE::platform::setEnvironment("TMPDIR", temp_.path());
}

#endif

TEST_F(BringupTest, BadUsageExitsWithTwo) {
    // Only the first list spells out its type; the loop deduces the element type from it and the
    // others convert. The cases are a number together with --name, a negative number, a word in
    // place of a number, and --main without its value.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"bringup", "1", "--name", "x"},
          {"bringup", "-1"},
          {"bringup", "zero"},
          {"bringup", "--sim", "--main"}})
        EXPECT_EQ(runTool(arguments).status, 2) << testing::PrintToString(arguments);
}

}  // namespace
}  // namespace k2test
