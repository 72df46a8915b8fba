// The simulator's fault switches and a peer that goes away, seen through the adapter: a wrong
// handshake length, refused opens, unusable states, dropped connections, delayed replies, a
// killed or restarted simulator, oversized messages, and the bound on endless waits.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "adapter_fixture.h"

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

TEST_F(AdapterTest, WaitBoundTurnsAnEndlessWaitIntoNoMessage) {
    setenv("KESTREL_DTC_WAIT_MS", "200", 1);
    startSim();
    DTC_IO_Handle handle = open();
    handshake(handle);
    EXPECT_EQ(receive(handle, -1).result, DTC_IO_NO_MESSAGE);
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

TEST_F(AdapterTest, OversizedAndTooLargeMessagesAreDroppedAndTheConnectionLives) {
    startSim();
    DTC_IO_Handle handle = open();
    handshake(handle);
    ASSERT_EQ(sim().control("send-fill 0 70000 7"), "ok");
    ASSERT_EQ(sim().control("send 0 0102030405060708"), "ok");
    ASSERT_EQ(sim().control("send 4 0a0b"), "ok");
    EXPECT_EQ(receive(handle).result, DTC_IO_ERROR);
    EXPECT_TRUE(mentions(io.getError(), "70000 bytes exceeds")) << io.getError();
    EXPECT_EQ(receive(handle, 5000, 4).result, DTC_IO_ERROR);  // 8 bytes into 4
    EXPECT_TRUE(mentions(io.getError(), "does not fit")) << io.getError();
    Message last = receive(handle);
    ASSERT_EQ(last.result, DTC_IO_OK);
    EXPECT_EQ(last.port, 4u);
    EXPECT_EQ(last.bytes, (Bytes{0x0a, 0x0b}));
}

}  // namespace
}  // namespace k2test
