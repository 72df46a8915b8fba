// The simulator on its own: its help text, control commands, lasting state across host
// connections and its stop on a signal.
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "platform/socket.h"
#include "support/child_process.h"
#include "support/sim_adapter.h"
#include "support/sim_process.h"
#include "support/sim_wire.h"
#include "support/temp_dir.h"

namespace k2test {
namespace {

// Runs the program once for its help and ends, with no simulator left listening. The switches the
// control port lists are checked against the same text in a later test, which finds their names at
// run time instead of from a fixed list.
TEST(SimTest, HelpDocumentsEveryOption) {
    const ChildResult run = runChild({outputPath("kestrel2-dtcsim"), "--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* option : {"--listen", "--control", "--journal", "--state", "--bad-handshake",
                               "--refuse-open", "--drop-after", "--reply-delay"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(SimTest, BadCommandLinesEndWithStatusTwo) {
    std::string longChain = "1";  // one IDCODE more than a reply carries
    // The first "1" plus 32 repeats makes 33 IDCODEs, so 32 is the most that fits.
    for (int i = 0; i < 32; ++i) longChain += ",1";
    // Each entry breaks one rule: an unknown name, a fraction, a number just past its limit (3601,
    // 600001), a negative count, trailing letters, an empty list element, an IDCODE wider than 32
    // bits, or a variable without "=".
    const std::vector<std::vector<std::string>> cases = {{"--bogus"},
                                                         {"--quiet-period", "1.5"},
                                                         {"--quiet-period", "3601"},
                                                         {"--reply-delay", "600001"},
                                                         {"--reboot-ms", "600001"},
                                                         {"--fail-procedure", "14"},
                                                         {"--drop-after", "-1"},
                                                         {"--state", "2x"},
                                                         {"--scan-chain", "1,,2"},
                                                         {"--scan-chain", "0x1FFFFFFFF"},
                                                         {"--scan-chain", longChain},
                                                         {"--var", "novalue"}};
    for (const auto& options : cases) {
        SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
        // Port 0 lets the system pick a free port, so a busy port can't be the cause of a failure.
        // The line is valid up to here, which leaves the appended options as the only reason to
        // refuse it.
        std::vector<std::string> arguments{outputPath("kestrel2-dtcsim"), "--listen",
                                           "127.0.0.1:0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // A simulator that took the line would listen until killed: the bound ends it.
        const ChildResult run = runChild(arguments, {}, 10000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 2);
        // Neither stream may show a listening address: the options have to be refused before the
        // simulator announces itself.
        EXPECT_EQ((run.out + run.err).find("127.0.0.1:"), std::string::npos);
    }
}

// Every switch the control port knows is a command-line option too, and takes back its own value.
TEST(SimTest, EverySwitchIsAnOptionAndRoundTripsOverTheControlPort) {
    const ChildResult run = runChild({outputPath("kestrel2-dtcsim"), "--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& help = run.out;
    SimProcess sim;
    const std::string listing = sim.control("help");
    const auto switches = listing.find(" switches: ");
    ASSERT_NE(switches, std::string::npos) << listing;
    // " switches: " is 11 characters long, so the stream starts at the first name and splits the
    // rest at white space.
    std::istringstream names(listing.substr(switches + 11));
    int seen = 0;
    for (std::string name; names >> name; ++seen) {
        SCOPED_TRACE(name);
        EXPECT_NE(help.find("--" + name), std::string::npos);
        const std::string value = sim.control("get " + name);
        // Has to stop the test on failure, because substr(3) below throws on a reply shorter than
        // three characters. For "ok 25" it leaves "25", which is then set again.
        ASSERT_EQ(value.rfind("ok ", 0), 0u) << value;
        EXPECT_EQ(sim.control("set " + name + " " + value.substr(3)), "ok");
        EXPECT_EQ(sim.control("get " + name), value);
    }
    // A listing without names would skip the loop and pass with nothing checked.
    EXPECT_GE(seen, 10);
}

// The rows run in order against one simulator and build on each other: "status" answers state=2
// only because an earlier row set it and the refused "set state two" left it alone. Keep that in
// mind when moving or inserting rows.
TEST(SimTest, ControlCommandsAnswerOkOrError) {
    SimProcess sim;
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"ping", "ok"},
        {"set state 2", "ok"},
        {"get state", "ok 2"},
        {"set reply-delay 25", "ok"},
        {"get reply-delay", "ok 25"},
        {"set bad-handshake on", "ok"},
        {"get bad-handshake", "ok on"},
        {"set state two", "error bad value \"two\" for state"},
        {"set fail-procedure off", "ok"},
        {"get fail-procedure", "ok off"},
        {"set fail-procedure 14", "error bad value \"14\" for fail-procedure"},
        {"set drop-after 0x10", "error bad value \"0x10\" for drop-after"},
        {"set reply-delay 9999999", "error bad value \"9999999\" for reply-delay"},
        {"set nothing 1", "error unknown switch nothing"},
        {"get", "error usage: get NAME"},
        {"qlnk 1 4", "error no QLNK channel connection"},
        {"qlnk x 4", "error usage: qlnk COUNT SIZE [PORT]"},
        {"call 0", "error usage: call SERVICE PROCEDURE [HEX]"},
        {"call 0 2 abc", "error usage: call SERVICE PROCEDURE [HEX]"},
        {"call-now 0 2", "error no host connection"},
        {"send 0 zz", "error usage: send PORT HEX"},
        {"send 0 00", "error no host connection"},
        {"drop", "error no host connection"},
        {"status", "ok state=2 connections=0"},
        {"services", "ok 0:ecomconnection:0 1:dtc_conf_rpc:0"},
        {"dance", "error unknown command dance"},
        {"", "error empty command"},
    };
    for (const Case& c : cases) EXPECT_EQ(sim.control(c.command), c.reply) << c.command;
    // A switch set over the control port is also recorded as an event, with its value as text.
    EXPECT_FALSE(sim.waitForEvent("switch", {{"name", "state"}, {"value", "2"}}).is_null());
}

// A client that sends its commands and ends its half of the connection at once (a shell's
// `printf ... | nc -N`) still has each of them run and answered before the simulator closes.
TEST(SimTest, ControlLinesSentBeforeTheClientsEndAreAnswered) {
    namespace platform = ZK_CORE::platform;
    SimProcess sim;
    std::string error;
    platform::SocketHandle client = platform::connectSocket(sim.controlAddress(), error);
    ASSERT_NE(client, platform::kNoSocket) << error;
    const std::string lines = "set state 2\nget state\n";
    ASSERT_TRUE(platform::sendAll(client, lines.data(), lines.size(), nullptr, 0, error));
    ASSERT_EQ(::shutdown(client, SHUT_WR), 0);
    std::string answers;
    char chunk[256];
    while (platform::waitReadable(client, 5000) == 1) {
        const long got = platform::receiveSome(client, chunk, sizeof chunk, error);
        if (got <= 0) break;
        answers.append(chunk, static_cast<std::size_t>(got));
    }
    platform::closeSocket(client);
    EXPECT_EQ(answers, "ok\nok 2\n");
    EXPECT_EQ(sim.control("get state"), "ok 2");
}

// Round 0 writes an image and disconnects; round 1 reads it back over a new connection and starts
// it; a third connection then finds the DTC ready. Memory and state therefore belong to the
// simulator and not to a connection.
TEST(SimTest, StateLastsAcrossHostConnections) {
    SimProcess sim({"--state", "2"});
    sim.exportAddress();
    SimAdapter io;
    const std::uint8_t image[] = {9, 8, 7, 6};
    for (int round = 0; round < 2; ++round) {
        DTC_IO_Handle handle = 0;
        ASSERT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK) << io.getError();
        void* info = nullptr;
        // Stops the test in any other state, since the loader operations used below come from the
        // pointer filled in here.
        ASSERT_EQ(io.getState(handle, &info), DTC_IO_STATE_WAIT_FIRMWARE);
        auto* ops = static_cast<loader_ops*>(info);
        if (round == 0) {
            ASSERT_EQ(ops->write(ops->context, image, 0x100, sizeof image), 0);
        } else {
            std::uint8_t back[4] = {};
            ASSERT_EQ(ops->read(ops->context, back, 0x100, sizeof back), 0);
            EXPECT_EQ(0, std::memcmp(back, image, sizeof image));
            ASSERT_EQ(ops->start(ops->context, 0x100), 0);
        }
        io.close(handle);
    }
    // Started once, the DTC stays ready for the next host.
    DTC_IO_Handle later = 0;
    ASSERT_EQ(io.open("kestrel:0", "dtc_io", &later), DTC_IO_OK);
    EXPECT_EQ(io.getState(later, nullptr), DTC_IO_STATE_READY);
    auto opens = sim.events("open");
    // Two rounds and the later open make three. The count must hold before the entries are
    // indexed.
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_LT(opens[0]["connection"], opens[1]["connection"]);
    EXPECT_FALSE(sim.waitForEvent("state", {{"state", 0}}).is_null());
}

TEST(SimTest, StopsOnSigtermAndClosesItsJournal) {
    SimProcess sim;
    sim.exportAddress();
    SimAdapter io;
    DTC_IO_Handle handle = 0;
    ASSERT_EQ(io.open("kestrel:0", "dtc_conf", &handle), DTC_IO_OK);
    // Waits until the simulator has recorded the connection; stopping sooner could leave no open
    // connection for it to close.
    ASSERT_FALSE(sim.waitForEvent("open").is_null());
    sim.stop();
    // With a wait of 0, the closing events must already be in the journal when stop returns.
    EXPECT_FALSE(sim.waitForEvent("close", {{"reason", "stopped"}}, 0).is_null());
    EXPECT_FALSE(sim.waitForEvent("stop", {}, 0).is_null());
}

// The constructor itself must throw, so a caller never holds an object for a simulator that isn't
// listening.
TEST(SimTest, BadListenAddressIsRefused) {
    EXPECT_THROW(SimProcess({}, "nowhere"), std::runtime_error);
}

}  // namespace
}  // namespace k2test
