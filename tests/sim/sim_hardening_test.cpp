// The simulator under hostile conditions: addresses whose port would wrap, a process without
// free file descriptors, and a staged file that cannot be written to its end.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/socket.h"
#include "sim/sim_client.h"
#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "xdr/conf_protocol.h"

namespace k2test {
namespace {

namespace platform = ZK_CORE::platform;
namespace conf = ZK_CORE::DTC::CONF;

constexpr std::uint16_t kConfService = 1;

// The CPU time (user and system) the process has used so far, in clock ticks.
long cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stol(field);
        if (index == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

int openDescriptors(int pid) {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

void lowerLimit(int pid, int resource, rlim_t soft) {
    rlimit limit{};
    ASSERT_EQ(prlimit(pid, static_cast<__rlimit_resource>(resource), nullptr, &limit), 0);
    limit.rlim_cur = soft;
    ASSERT_EQ(prlimit(pid, static_cast<__rlimit_resource>(resource), &limit, nullptr), 0);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

TEST(SimHardeningTest, PortsAboveTheLastAreRefusedWithStatusTwo) {
    struct Case {
        std::vector<std::string> options;
        const char* text;
    } cases[] = {
        {{"--listen", "127.0.0.1:65536"},
         "--listen: the port of \"127.0.0.1:65536\" is above 65535"},
        {{"--listen", "127.0.0.1:111231"}, "is above 65535"},
        {{"--listen", "127.0.0.1:0", "--control", "127.0.0.1:70000"},
         "--control: the port of \"127.0.0.1:70000\" is above 65535"},
        {{"--listen", "127.0.0.1:99999999999999999999999"}, "is above 65535"},
        {{"--listen", "127.0.0.1:8x"}, "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> arguments{outputPath("kestrel2-dtcsim")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Unmended, the simulator would serve on a wrapped port: the bound ends it.
        const ChildResult run = runChild(arguments, {}, 10000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
    }
}

TEST(SimHardeningTest, OutOfDescriptorsItPausesAcceptingAndSaysSoOnce) {
    SimProcess sim({}, "127.0.0.1:0", true, true);
    sim.exportAddress();
    ASSERT_EQ(sim.control("ping"), "ok");
    // Room for two more connections; the rest wait in the listener's queue.
    lowerLimit(sim.pid(), RLIMIT_NOFILE, openDescriptors(sim.pid()) + 2);
    std::vector<platform::SocketHandle> peers;
    std::string error;
    for (int i = 0; i < 6; ++i) {
        peers.push_back(platform::connectSocket(sim.address(), error));
        ASSERT_NE(peers.back(), platform::kNoSocket) << error;
    }
    ASSERT_FALSE(sim.waitForEvent("accept_paused").is_null());
    // A listener that stays readable must not keep a core busy.
    const long before = cpuTicks(sim.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuTicks(sim.pid()) - before, sysconf(_SC_CLK_TCK) / 4);
    for (auto peer : peers) platform::closeSocket(peer);
    // With descriptors free again it serves the next host.
    SimAdapter io;
    SimClient client(io, "dtc_conf");
    EXPECT_TRUE(client.ok()) << io.getError();
    const std::string errors = sim.stopForErrors();
    EXPECT_EQ(count(errors, "out of file descriptors"), 1u) << errors;
}

TEST(SimHardeningTest, AStoreThatCannotReachTheDiskFailsWithItsText) {
    TempDir staging;
    SimProcess sim({"--staging", staging.path()});
    sim.exportAddress();
    SimAdapter io;
    SimClient client(io, "dtc_conf");
    ASSERT_TRUE(client.ok());
    std::vector<std::uint8_t> chunk(3000, 0x5A);
    conf::DataBlock block{3000, chunk.data(), 3000};
    auto store = [&](const char* mode) {
        conf::StoreFileArguments arguments{&block, const_cast<char*>("/tmp/big.bin"),
                                           const_cast<char*>(mode)};
        conf::StatusResult result{};
        EXPECT_EQ(client.callRecord<conf::StoreFile>(kConfService, arguments, &result), 0);
        return result.status;
    };
    ASSERT_EQ(store("wb"), 0);
    // A chunk that fits the write buffer fails only when it is flushed at the close.
    lowerLimit(sim.pid(), RLIMIT_FSIZE, 4096);
    EXPECT_EQ(store("ab+"), 1);
    EXPECT_EQ(sim.control("var get _error"), "ok store: /tmp/big.bin: cannot be written");
}

// Found by the session fuzzer: an empty block decodes to no buffer, which the variable parser
// handed to memchr (the sanitizers end the simulator there).
TEST(SimHardeningTest, AnEmptyVariableBlockWritesNothing) {
    SimProcess sim;
    sim.exportAddress();
    SimAdapter io;
    SimClient client(io, "dtc_conf");
    ASSERT_TRUE(client.ok());
    conf::WriteVariablesArguments arguments{};
    conf::StatusResult result{};
    ASSERT_EQ(client.callRecord<conf::WriteVariables>(kConfService, arguments, &result), 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(sim.waitForEvent("variables_written", {{"length", 0}}).is_null());
}

}  // namespace
}  // namespace k2test
