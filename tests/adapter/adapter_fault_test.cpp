// The simulator's fault switches and a peer that goes away, seen through the adapter: a wrong
// handshake length, refused opens, unusable states, dropped connections, delayed replies, a
// killed or restarted simulator, oversized messages, the bound on endless waits and its setting,
// and addresses the adapter refuses (a peer that never completes the connect: posix/).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "adapter_fixture.h"
#include "platform/environment.h"

namespace k2test {
namespace {

using Clock = std::chrono::steady_clock;

bool mentions(const char* text, const char* part) {
    return std::string(text).find(part) != std::string::npos;
}

TEST_F(AdapterTest, BadHandshakeSwitchAnswersEightBytes) {
    startSim({"--bad-handshake"});
    DTC_IO_Handle handle = open();
    send(handle, 0, Bytes{0xCC, 0xEC, 0xCC, 0xEC});
    Message answer = receive(handle);
    ASSERT_EQ(answer.result, DTC_IO_OK);
    EXPECT_EQ(answer.bytes.size(), 8u);
    EXPECT_FALSE(sim().waitForEvent("handshake", {{"answer_length", 8}}).is_null());
}

TEST_F(AdapterTest, RefusedOpenFailsWithTheDtcsReason) {
    startSim();
    ASSERT_EQ(sim().control("set refuse-open on"), "ok");
    DTC_IO_Handle handle = 0;
    EXPECT_NE(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK);
    EXPECT_TRUE(mentions(io.getError(), "open refused")) << io.getError();
    ASSERT_EQ(sim().control("set refuse-open off"), "ok");
    EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK) << io.getError();
}

TEST_F(AdapterTest, UnknownServiceIsRefused) {
    startSim();
    DTC_IO_Handle handle = 0;
    EXPECT_NE(io.open("kestrel:0", "dtc_nothing", &handle), DTC_IO_OK);
    EXPECT_TRUE(mentions(io.getError(), "no service dtc_nothing")) << io.getError();
}

TEST_F(AdapterTest, UnusableStateIsReportedToEveryService) {
    startSim({"--state", "5"});
    for (const char* service : {"dtc_io", "dtc_conf"}) {
        DTC_IO_Handle handle = open(service);
        void* info = reinterpret_cast<void*>(1);
        EXPECT_EQ(io.getState(handle, &info), 5) << service;
        EXPECT_EQ(info, nullptr) << service;
    }
}

TEST_F(AdapterTest, DroppedConnectionFailsReceivesWithTextAtOnce) {
    startSim();
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    ASSERT_EQ(sim().control("set drop-after 1"), "ok");
    Message reply = call(handle, client, 0, 0);
    EXPECT_EQ(reply.result, DTC_IO_ERROR);
    EXPECT_TRUE(mentions(io.getError(), "closed the connection")) << io.getError();
    // Once broken, every later call fails the same way without waiting.
    auto before = Clock::now();
    EXPECT_EQ(receive(handle, -1).result, DTC_IO_ERROR);
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(io.send(handle, 0, 0, "abcd", 4), DTC_IO_ERROR);
    EXPECT_FALSE(sim().waitForEvent("close", {{"reason", "dropped"}}).is_null());
    // The switch fired once: a new connection works.
    DTC_IO_Handle again = open();
    EXPECT_NE(handshake(again), 0u);
}

TEST_F(AdapterTest, DropAfterCountsMessagesFromTheCommandLine) {
    startSim({"--drop-after", "2"});
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);                    // message 1
    EXPECT_EQ(call(handle, client, 0, 0).result, DTC_IO_ERROR);  // message 2 is not answered
}

TEST_F(AdapterTest, DelayedReplyArrivesAfterTheDelay) {
    startSim({"--reply-delay", "300"});
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);  // the handshake is not an RPC reply: not held
    send(handle, 0, withPrefix(client, rpcRequest(0, 0, 1, 1)));
    EXPECT_EQ(receive(handle, 100).result, DTC_IO_NO_MESSAGE);
    Message reply = receive(handle, -1);
    EXPECT_EQ(reply.result, DTC_IO_OK);
    EXPECT_EQ(reply.bytes.size(), 16u);
}

TEST_F(AdapterTest, KilledSimulatorEndsAnEndlessWaitWithAnError) {
    startSim();
    DTC_IO_Handle handle = open();
    handshake(handle);
    std::thread killer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sim().kill();
    });
    Message nothing = receive(handle, -1);
    killer.join();
    EXPECT_EQ(nothing.result, DTC_IO_ERROR);
    EXPECT_TRUE(mentions(io.getError(), "closed the connection")) << io.getError();
}

// A wait that the bound ends leaves a reply on its way: the connection is closed, so that the
// late reply can never pass for the answer to the next call.
TEST_F(AdapterTest, WaitBoundEndsTheWaitAndClosesTheConnection) {
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "200");
    startSim({"--reply-delay", "600"});
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    send(handle, 0, withPrefix(client, rpcRequest(0, 0, 1, 1)));
    EXPECT_EQ(receive(handle, 50).result, DTC_IO_NO_MESSAGE) << "a wait of its own is not bound";
    EXPECT_EQ(receive(handle, -1).result, DTC_IO_ERROR);
    EXPECT_STREQ(io.getError(), "no answer from the DTC within 200 ms");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the late reply is due
    EXPECT_EQ(io.send(handle, 0, 0, "abcd", 4), DTC_IO_ERROR);
    EXPECT_STREQ(io.getError(), "connection closed after no answer within 200 ms");
    EXPECT_EQ(receive(handle, 5000).result, DTC_IO_ERROR) << "the late reply is not delivered";
    EXPECT_STREQ(io.getError(), "connection closed after no answer within 200 ms");
    EXPECT_EQ(io.receiveReady(handle, 0), DTC_IO_ERROR);
    EXPECT_FALSE(sim().waitForEvent("close", {{"reason", "peer closed"}}).is_null());
    EXPECT_NE(handshake(open()), 0u) << "a new open works";
}

// The bound covers the whole wait for a reply, also while the DTC keeps calling host services
// (served, and the two-way ones answered, in between).
TEST_F(AdapterTest, WaitBoundCoversTheWholeWaitWhileTheDtcKeepsCalling) {
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "1000");
    startSim({"--reply-delay", "4000"});
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    send(handle, 0, withPrefix(client, rpcRequest(0, 0, 1, 1)));
    std::atomic<bool> waiting{true};
    std::thread caller([this, &waiting] {
        for (int i = 0; waiting && i < 40; ++i) {
            sim().control(i % 2 ? "call-now 0 0" : "call-now 0 1 00000005");
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    auto before = Clock::now();
    Message message;
    int served = 0;
    for (;;) {
        message = receive(handle, -1);
        if (message.result != DTC_IO_OK || message.bytes.size() < 8 || message.bytes[3] == 2) break;
        ++served;
        if (message.bytes[2] == 0)  // procedure 0 is two-way: answer it
            send(handle, 0, withPrefix(client, Bytes{0, 0, 0, 2, 0, 0, 0, 0}));
    }
    auto waited = Clock::now() - before;
    waiting = false;
    caller.join();
    EXPECT_EQ(message.result, DTC_IO_ERROR) << "the delayed reply came within the wait";
    EXPECT_STREQ(io.getError(), "no answer from the DTC within 1000 ms");
    EXPECT_GT(served, 2);
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

// A mistyped bound fails the open rather than being taken as no bound or as the 10 s.
TEST_F(AdapterTest, MalformedBoundsAreRefusedAtTheOpen) {
    startSim();
    const struct {
        const char* name;
        const char* unset;
    } variables[] = {{"KESTREL_DTC_WAIT_MS", "wait without limit"},
                     {"KESTREL_DTC_EXCHANGE_MS", "wait 10000 ms"}};
    for (const auto& variable : variables) {
        for (const char* bad : {"1000ms", "1e3", " 1000", "1000 ", "+5", "-1", "0", "0x10",
                                "2147483648", "99999999999"}) {
            ZK_CORE::platform::setEnvironment(variable.name, bad);
            DTC_IO_Handle handle = 0;
            EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR) << bad;
            EXPECT_EQ(std::string(io.getError()),
                      std::string(variable.name) + " is \"" + bad +
                          "\", not a whole number of milliseconds from 1 to 2147483647; unset it "
                          "to " +
                          variable.unset);
        }
        for (const char* good : {"", "2147483647", "0010"}) {
            ZK_CORE::platform::setEnvironment(variable.name, good);
            DTC_IO_Handle handle = 0;
            EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK)
                << variable.name << "=" << good << io.getError();
        }
        ZK_CORE::platform::unsetEnvironment(variable.name);
    }
    // The smallest bound is taken; it also bounds the open, which may not be answered so soon.
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "1");
    DTC_IO_Handle handle = 0;
    if (io.open("kestrel:0", "dtc_io", &handle) != DTC_IO_OK) {
        EXPECT_TRUE(mentions(io.getError(), "did not answer within 1 ms")) << io.getError();
    }
}

TEST_F(AdapterTest, PortsOutsideTheTcpRangeAreRefused) {
    SimProcess& sim = startSim();
    const std::string address = sim.address();
    const std::string host = address.substr(0, address.rfind(':'));
    const long port = std::stol(address.substr(address.rfind(':') + 1));
    // Each of these would wrap to the simulator's port, or is no port at all.
    for (const std::string& bad :
         {host + ":" + std::to_string(port + 65536), host + ":" + std::to_string(port + 65536 * 3),
          host + ":0", host + ":65536", host + ":",
          host + ":00000000000000" + std::to_string(port + 65536)}) {
        ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", bad);
        DTC_IO_Handle handle = 0;
        EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR) << bad;
        EXPECT_EQ(std::string(io.getError()),
                  "port of address \"" + bad + "\" is not a number from 1 to 65535");
    }
    EXPECT_TRUE(sim.events("open").empty()) << "no open reached the simulator";
    // The edges of the range are ports: their opens fail only at the connection, if at all.
    for (const char* edge : {":1", ":65535"}) {
        const std::string good = host + edge;
        ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", good);
        DTC_IO_Handle handle = 0;
        io.open("kestrel:0", "dtc_io", &handle);
        EXPECT_EQ(std::string(io.getError()).find("is not a number from 1 to 65535"),
                  std::string::npos)
            << good;
    }
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", host + ":00" + std::to_string(port));
    DTC_IO_Handle handle = 0;
    EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK) << io.getError();
}

// The part after the colon names the emulator; a text that is no number of 1 to 9 digits names
// none, and once reached emulator 0's DTC under a name of its own.
TEST_F(AdapterTest, ConnectionTextsThatNameNoEmulatorAreRefused) {
    startSim();
    for (const char* bad : {"kestrel:-1", "kestrel:1000000000", "kestrel:%s",
                            "kestrel:", "kestrel: 1", "kestrel:1 ", "kestrel:0:1", "kestrel:0x1"}) {
        DTC_IO_Handle handle = 0;
        EXPECT_EQ(io.open(bad, "dtc_io", &handle), DTC_IO_ERROR) << bad;
        EXPECT_EQ(std::string(io.getError()),
                  "connection text \"" + std::string(bad) +
                      "\" names no emulator: the text after its colon is not a decimal number of "
                      "1 to 9 digits");
    }
    EXPECT_TRUE(sim().events("open").empty()) << "no open reached the simulator";
    for (const char* good : {"kestrel:0", "kestrel:999999999", "kestrel:007", "kestrel"}) {
        DTC_IO_Handle handle = 0;
        EXPECT_EQ(io.open(good, "dtc_conf", &handle), DTC_IO_OK) << good << io.getError();
    }
}

TEST_F(AdapterTest, RestartedSimulatorAcceptsANewOpen) {
    SimProcess& first = startSim();
    std::string address = first.address();
    DTC_IO_Handle old = open();
    handshake(old);
    first.stop();
    EXPECT_EQ(receive(old, -1).result, DTC_IO_ERROR);
    SimProcess second({}, address);
    DTC_IO_Handle fresh = open();
    EXPECT_NE(handshake(fresh), 0u);
    EXPECT_FALSE(second.waitForEvent("handshake").is_null());
}

// A message that cannot be delivered ends the connection as a wait that the bound ended does:
// the caller's exchange has lost a message, and what follows would be taken for its answer.
TEST_F(AdapterTest, UndeliverableMessagesCloseTheConnection) {
    const struct {
        const char* command;
        std::uint32_t capacity;
        const char* first;
        const char* later;
    } cases[] = {
        {"send-fill 0 70000 7", DTC_IO_MAX_MESSAGE,
         "dropped a message of 70000 bytes, above the largest of 65556; connection closed",
         "connection closed after a message of 70000 bytes, above the largest of 65556"},
        {"send 0 0102030405060708", 4,
         "dropped a message of 8 bytes that does not fit the receive buffer of 4 bytes; "
         "connection closed",
         "connection closed after a message of 8 bytes that does not fit the receive buffer of 4 "
         "bytes"},
    };
    startSim();
    for (const auto& c : cases) {
        DTC_IO_Handle handle = open();
        handshake(handle);
        ASSERT_EQ(sim().control(c.command), "ok");
        ASSERT_EQ(sim().control("send 4 0a0b"), "ok");
        EXPECT_EQ(receive(handle, 5000, c.capacity).result, DTC_IO_ERROR) << c.command;
        EXPECT_STREQ(io.getError(), c.first);
        EXPECT_EQ(receive(handle).result, DTC_IO_ERROR) << "the next message is not delivered";
        EXPECT_STREQ(io.getError(), c.later);
        EXPECT_EQ(io.send(handle, 0, 0, "abcd", 4), DTC_IO_ERROR);
        EXPECT_STREQ(io.getError(), c.later);
    }
}

}  // namespace
}  // namespace k2test
