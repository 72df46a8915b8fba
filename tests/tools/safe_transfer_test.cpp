// Transfers of the kestrel2 tool that lose nothing: a download is stored under a temporary name,
// checked (checksum, or size on older firmware) and only then moved to its name; an upload
// replaces the local file only when it is whole; Ctrl-C or SIGTERM at any point leaves the old
// files byte-identical, no temporary file behind, and exits with 130.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>

#include "confsim/package_builder.h"
#include "platform/environment.h"
#include "support/child_process.h"
#include "tools/tool_fixture.h"

namespace k2test {
namespace {

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the tool and sends it `signal` once the simulator has journaled `count` events called
// `event` (the DTC answers each call 40 ms later, so the tool is still waiting); answers how the
// tool ended.
ChildResult interruptTool(SimProcess& sim, std::vector<std::string> arguments,
                          const std::string& event, size_t count, int signal) {
    arguments.insert(arguments.begin(), outputPath("kestrel2"));
    ChildProcess tool(std::move(arguments));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sim.events(event).size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return tool.stop(signal, 20000);
}

TEST_F(ToolSimTest, DownloadIsVerifiedBeforeItTakesItsName) {
    struct row {
        const char* epkRev;
        const char* verifiedBy;
        const char* says;
    };
    const std::string bytes = patternBytes(70000);
    for (const row& r : {row{"1.6.0.0", "checksum", "verified by checksum 0x"},
                         row{"1.5.2.0", "size", "checked by size only"}}) {
        SCOPED_TRACE(r.epkRev);
        start({"--epk-rev", r.epkRev});
        ASSERT_TRUE(writeFile(local("fw.bin"), bytes));
        const ToolResult text = runTool({"download", local("fw.bin")});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(std::string("downloaded 70000 bytes to /tmp/fw.bin (") + r.says),
                  std::string::npos)
            << text.out;
        const ToolResult json = runTool({"download", local("fw.bin"), "copy.bin", "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(json.json()["verified_by"], r.verifiedBy);
        EXPECT_EQ(readFile(staged("fw.bin")), bytes);
        EXPECT_EQ(namesIn(staging()), (std::vector<std::string>{"copy.bin", "fw.bin"}));
        // Stored under a hidden name of this process, then moved by the shell.
        const auto stores = sim().events("store");
        ASSERT_FALSE(stores.empty());
        EXPECT_EQ(stores[0]["path"].get<std::string>().rfind("/tmp/.fw.bin.kestrel2-", 0), 0u);
        bool moved = false;
        for (const auto& shell : sim().events("shell"))
            moved = moved || (shell["words"][0] == "mv" && shell["words"][2] == "/tmp/fw.bin");
        EXPECT_TRUE(moved);
        sim_.reset();
        std::filesystem::remove_all(staging());
    }
}

TEST_F(ToolSimTest, ACorruptedStagedCopyIsRefusedBeforeTheMove) {
    for (const char* epkRev : {"1.6.0.0", "1.5.2.0"}) {
        SCOPED_TRACE(epkRev);
        start({"--epk-rev", epkRev, "--corrupt-store"});
        ASSERT_TRUE(writeFile(staged("fw.bin"), "the good old file"));
        ASSERT_TRUE(writeFile(local("new.bin"), patternBytes(40000)));
        const ToolResult r = runTool({"download", local("new.bin"), "fw.bin"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("differs"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(staged("fw.bin")), "the good old file");
        EXPECT_EQ(namesIn(staging()), (std::vector<std::string>{"fw.bin"}));
        sim_.reset();
        std::filesystem::remove_all(staging());
    }
}

// Ctrl-C (or SIGTERM) after the first chunk, in the middle, and while the copy is checked.
TEST_F(ToolSimTest, AnInterruptedDownloadLeavesTheDtcsFileAsItWas) {
    struct row {
        const char* event;
        size_t count;
        int signal;
    };
    const std::string bytes = patternBytes(20 * 32768);
    for (const row& r :
         {row{"store", 1, SIGINT}, row{"store", 10, SIGTERM}, row{"checksum", 1, SIGINT}}) {
        SCOPED_TRACE(std::string(r.event) + " " + std::to_string(r.count));
        start({"--reply-delay", "40"});
        ASSERT_TRUE(writeFile(staged("fw.bin"), "the good old file"));
        ASSERT_TRUE(writeFile(local("new.bin"), bytes));
        const ChildResult run = interruptTool(sim(), {"download", local("new.bin"), "fw.bin"},
                                              r.event, r.count, r.signal);
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(run.err, "interrupted: /tmp/fw.bin unchanged\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(staged("fw.bin")), "the good old file");
        EXPECT_EQ(namesIn(staging()), (std::vector<std::string>{"fw.bin"}));
        sim_.reset();
        std::filesystem::remove_all(staging());
    }
}

#ifndef _WIN32
// A DTC that never answers keeps a transfer from reaching its next chunk: a second Ctrl-C ends
// the tool at once. POSIX: the test sends the first signal itself.
TEST_F(ToolSimTest, ASecondInterruptionEndsAToolThatWaitsForTheDtc) {
    ZK_CORE::platform::unsetEnvironment("KESTREL_DTC_WAIT_MS");
    start({"--reply-delay", "600000"});
    ASSERT_TRUE(writeFile(local("new.bin"), patternBytes(70000)));
    ChildProcess tool({outputPath("kestrel2"), "download", local("new.bin")});
    ASSERT_FALSE(sim().waitForEvent("open").is_null());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(tool.pid(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still running (not a zombie): the first Ctrl-C waits for the next chunk.
    std::ifstream stat("/proc/" + std::to_string(tool.pid()) + "/stat");
    std::string line;
    ASSERT_TRUE(std::getline(stat, line));
    EXPECT_NE(line.substr(line.rfind(')') + 2, 1), "Z") << line;
    const ChildResult second = tool.stop(SIGINT, 5000);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.signal, SIGINT);
}
#endif

// An upload replaces the local file only when the whole file has arrived: a failure before or
// after the first chunk, or Ctrl-C, leaves it byte-identical and no temporary file beside it.
TEST_F(ToolSimTest, AFailedOrInterruptedUploadLeavesTheLocalFileAsItWas) {
    start({"--reply-delay", "40"});
    const std::string bytes = patternBytes(20 * 32768);
    ASSERT_TRUE(writeFile(staged("big.bin"), bytes));
    const std::string folder = local("host");
    std::filesystem::create_directory(folder);
    const std::string target = folder + "/copy.bin";
    ASSERT_TRUE(writeFile(target, "the good old file"));

    const ToolResult missing = runTool({"upload", "gone.bin", target});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(readFile(target), "the good old file");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"copy.bin"}));

    for (size_t chunks : {1, 12}) {
        SCOPED_TRACE(chunks);
        const ChildResult run =
            interruptTool(sim(), {"upload", "big.bin", target}, "fetch", chunks, SIGINT);
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(run.err, "interrupted: " + target + " unchanged\n");
        EXPECT_EQ(readFile(target), "the good old file");
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"copy.bin"}));
    }

    // A whole upload replaces it, keeping its permissions.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    const ToolResult whole = runTool({"upload", "big.bin", target});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"copy.bin"}));
}

}  // namespace
}  // namespace k2test
