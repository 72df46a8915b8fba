// The adapter library and the simulator together, through the adapter's C functions: opens and
// the handshake, port-0 prefixes, the ecomconnection service, device states and the firmware
// loader table, QLNK data and records, calls from the DTC to the host, and address settings.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter_fixture.h"
#include "platform/environment.h"
#include "platform/platform.h"

namespace k2test {
namespace {

// The handshake is written out here instead of going through handshake(), because that helper
// returns only the id and drops the port and sender that this test also checks.
TEST_F(AdapterTest, OpenAndHandshakeGiveTheConnectionsClientId) {
    startSim();
    DTC_IO_Handle handle = open();
    std::uint32_t localId = 0;
    ASSERT_EQ(io.localId(handle, &localId), DTC_IO_OK);
    // The pointer starts as a non-null dummy so that the null check below proves getState() wrote
    // to it. Starting from nullptr would pass even if the argument were left untouched.
    void* info = reinterpret_cast<void*>(1);
    EXPECT_EQ(io.getState(handle, &info), DTC_IO_STATE_READY);
    EXPECT_EQ(info, nullptr);

    send(handle, 0, Bytes{0xCC, 0xEC, 0xCC, 0xEC});
    Message answer = receive(handle);
    ASSERT_EQ(answer.result, DTC_IO_OK) << io.getError();
    EXPECT_EQ(answer.port, 1u);
    ASSERT_EQ(answer.bytes.size(), 4u);
    EXPECT_EQ(little32(answer.bytes, 0), localId);
    EXPECT_EQ(answer.sender, localId);  // a client end hears only the DTC

    // From here on the simulator's own record is checked, so an answer the adapter made up by
    // itself would not be enough to pass.
    EXPECT_FALSE(
        sim().waitForEvent("open", {{"service", "dtc_io"}, {"name", "kestrel:0"}}).is_null());
    EXPECT_FALSE(
        sim().waitForEvent("handshake", {{"client_id", localId}, {"answer_length", 4}}).is_null());
    // The close has to come before the wait for the "close" event, since the reason "peer closed"
    // is the simulator noticing that the host went away.
    EXPECT_EQ(io.close(handle), DTC_IO_OK);
    EXPECT_FALSE(sim().waitForEvent("close", {{"reason", "peer closed"}}).is_null());
}

// The ids must differ although the two connections name different services. Zero is ruled out
// separately because handshake() also returns 0 when the answer is shorter than four bytes.
TEST_F(AdapterTest, EachConnectionGetsItsOwnClientId) {
    startSim();
    DTC_IO_Handle first = open(), second = open("dtc_conf");
    std::uint32_t a = handshake(first), b = handshake(second);
    EXPECT_NE(a, b);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
}

// A lookup that finds nothing is still a successful call: the status stays 0 and the id in the
// result is 0xFFFF. A known name with the wrong version (1 instead of 0) and an empty name count
// as not found too.
TEST_F(AdapterTest, NameLookupAnswersExportedServicesOnly) {
    startSim();
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    struct Case {
        const char* name;
        std::int32_t version;
        std::uint32_t id;
    } cases[] = {{"ecomconnection", 0, 0},
                 {"ecomconnection", 1, 0xFFFF},
                 {"probesvc", 0, 0xFFFF},
                 {"", 0, 0xFFFF}};
    // Starting at 40 instead of call()'s default of 1, and counting up per case, shows that the
    // reply echoes the request's sequence and not a constant or a counter starting from zero.
    std::uint16_t sequence = 40;
    for (const Case& c : cases) {
        Message reply = call(handle, client, 0, 2, lookupArguments(c.name, c.version), sequence);
        ASSERT_EQ(reply.result, DTC_IO_OK) << c.name;
        // The 16 bytes are the 8-byte header plus two 4-byte results: a zero word at offset 8 and
        // the service id at offset 12.
        ASSERT_EQ(reply.bytes.size(), 16u) << c.name;
        // Reply header: 0 0 status 2, the sequence answered, 0.
        EXPECT_EQ(reply.bytes[2], 0) << c.name;
        EXPECT_EQ(reply.bytes[3], 2) << c.name;
        // Header fields are little-endian, so sequence 40 arrives as bytes 40, 0. The results
        // after the header are XDR words and are read with xdr32() instead.
        EXPECT_EQ(reply.bytes[4] | reply.bytes[5] << 8, sequence) << c.name;
        EXPECT_EQ(xdr32(reply.bytes, 8), 0u) << c.name;
        EXPECT_EQ(xdr32(reply.bytes, 12), c.id) << c.name;
        ++sequence;
    }
    // The prefix was stripped: the DTC saw the caller's client id and a 4-byte longer message.
    auto message = sim().waitForEvent("message", {{"port", 0}, {"client_id", client}});
    ASSERT_FALSE(message.is_null());
    // The event's length counts the 4-byte client id, the 8-byte RPC header and the arguments.
    EXPECT_EQ(message["length"], 4 + 8 + lookupArguments("ecomconnection", 0).size());
    // Sequence 40 picks out the first case, the lookup that succeeds.
    EXPECT_FALSE(sim()
                     .waitForEvent("call", {{"service", 0},
                                            {"procedure", 2},
                                            {"sequence", 40},
                                            {"client_id", client},
                                            {"status", 0}})
                     .is_null());
}

// The cases run one after another on a single connection, so each rejected call must also leave
// the connection able to answer the next one.
TEST_F(AdapterTest, BadCallsAreAnsweredWithTheirStatus) {
    startSim();
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    struct Case {
        std::uint16_t service;
        std::uint8_t procedure;
        Bytes arguments;
        std::uint8_t status;
    } cases[] = {
        {20, 0, {}, 1},                         // no such service
        {0, 9, {}, 2},                          // procedure beyond the method table
        {0, 2, {0, 0, 0, 9, 'a'}, 3},           // name shorter than its length
        {0, 2, {0, 0, 0, 1, 'x', 0, 0, 0}, 3},  // name without its version
    };
    for (const Case& c : cases) {
        Message reply = call(handle, client, c.service, c.procedure, c.arguments);
        ASSERT_EQ(reply.result, DTC_IO_OK);
        // A failed call is answered with the bare 8-byte header and no results. The int casts make
        // the procedure print as a number, since a std::uint8_t would be streamed as a character.
        ASSERT_EQ(reply.bytes.size(), 8u) << int(c.service) << "/" << int(c.procedure);
        EXPECT_EQ(reply.bytes[2], c.status) << int(c.service) << "/" << int(c.procedure);
        EXPECT_EQ(reply.bytes[3], 2);
    }
}

TEST_F(AdapterTest, OneWayProcedureSendsNothingBack) {
    startSim();
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    Bytes value;
    putXdr(value, 7);
    // The request is sent by hand because call() would go on to wait for a reply, up to five
    // seconds, and this procedure has none.
    send(handle, 0,
         withPrefix(client, rpcRequest(0, 1, static_cast<std::uint16_t>(client), 1, value)));
    // The short bound keeps the test quick, as a passing run waits it out in full.
    // DTC_IO_NO_MESSAGE also tells silence apart from a broken connection, and the event below
    // shows that the call did run.
    EXPECT_EQ(receive(handle, 300).result, DTC_IO_NO_MESSAGE);
    EXPECT_FALSE(sim().waitForEvent("call", {{"procedure", 1}, {"status", 0}}).is_null());
}

TEST_F(AdapterTest, ShortMessagesAreDroppedByTheDtc) {
    startSim();
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    // Five body bytes follow the four of the prefix, fewer than the 8-byte RPC header needs. The
    // "malformed" event reports 5, so its length leaves the prefix out, unlike the "message"
    // event.
    send(handle, 0, withPrefix(client, Bytes{1, 2, 3, 4, 5}));
    // Two bytes cannot even hold the 4-byte client id, which is a different failure with its own
    // reason text.
    send(handle, 0, Bytes{1, 2});
    EXPECT_FALSE(
        sim()
            .waitForEvent("malformed", {{"reason", "shorter than the RPC header"}, {"length", 5}})
            .is_null());
    EXPECT_FALSE(sim()
                     .waitForEvent("malformed", {{"reason", "port-0 message without client id"}})
                     .is_null());
    // The connection still serves calls.
    EXPECT_EQ(call(handle, client, 0, 0).bytes.size(), 16u);
}

TEST_F(AdapterTest, OtherPortsCarryTheBodyAloneAndQlnkRecordsAreRecorded) {
    startSim();
    DTC_IO_Handle handle = open();
    handshake(handle);
    // The event must report 12 and not 16: a client-id prefix belongs to port 0 only.
    send(handle, 5, Bytes(12, 0x55));
    EXPECT_FALSE(sim().waitForEvent("message", {{"port", 5}, {"length", 12}}).is_null());

    // A flow-control record (command 1, let data flow) and one with 5 payload bytes.
    Bytes flow{0, 0, 0xFF, 0xE0};
    // After the four leading bytes come four little-endian words: the command, argument1,
    // argument2 and a last word that no expectation looks at. That makes 4 + 16 = 20 bytes, the
    // size of a record without payload.
    putLittle32(flow, 1);
    putLittle32(flow, 0xFFFFFFFF);
    putLittle32(flow, 0);
    putLittle32(flow, 0);
    send(handle, 3, flow);
    Bytes data{5, 0, 0xFF, 0xE0};
    putLittle32(data, 9);
    putLittle32(data, 1);
    putLittle32(data, 2);
    putLittle32(data, 0);
    // The payload is padded to a multiple of four with three zero bytes. The record's size is
    // therefore 20 + 8 = 28, while its length, taken from the first byte, stays 5 and the recorded
    // data stops after 05.
    data.insert(data.end(), {1, 2, 3, 4, 5, 0, 0, 0});
    send(handle, 3, data);
    EXPECT_FALSE(sim()
                     .waitForEvent("qlnk", {{"command", 1},
                                            {"argument1", 0xFFFFFFFFu},
                                            {"argument2", 0},
                                            {"length", 0},
                                            {"size", 20}})
                     .is_null());
    EXPECT_FALSE(
        sim()
            .waitForEvent("qlnk",
                          {{"command", 9}, {"length", 5}, {"size", 28}, {"data", "0102030405"}})
            .is_null());
}

// Walks the whole firmware load through the table that getState() hands out: open, write, fill,
// read back, start, close. The handshake comes only after the start, once the state is ready.
TEST_F(AdapterTest, WaitingDtcHandsOutTheLoaderTableAndStartsReady) {
    startSim({"--state", "2"});
    DTC_IO_Handle handle = open();
    void* info = nullptr;
    ASSERT_EQ(io.getState(handle, &info), DTC_IO_STATE_WAIT_FIRMWARE);
    ASSERT_NE(info, nullptr);
    auto* ops = static_cast<loader_ops*>(info);
    // The magic is checked before any function pointer in the table is called, since info arrives
    // as an untyped pointer.
    EXPECT_EQ(ops->magic, LOADER_OPS_MAGIC);
    // Nothing was sent for the open: the host has not introduced itself.
    EXPECT_TRUE(sim().events("message").empty());

    ASSERT_EQ(ops->open(ops->context), 0) << io.getError();
    // Seven bytes is deliberately not a multiple of four, so the odd tail of a write and of a read
    // is covered as well.
    const std::uint8_t image[] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3};
    ASSERT_EQ(ops->write(ops->context, image, 0x80001000, sizeof image), 0) << io.getError();
    ASSERT_EQ(ops->fill(ops->context, 0x80002000, 8, 0x11223344), 0);
    std::uint8_t back[7] = {}, filled[8] = {};
    ASSERT_EQ(ops->read(ops->context, back, 0x80001000, sizeof back), 0);
    EXPECT_EQ(0, std::memcmp(back, image, sizeof image));
    ASSERT_EQ(ops->read(ops->context, filled, 0x80002000, sizeof filled), 0);
    // The fill value is stored low byte first, so 0x11223344 reads back as 44 33 22 11, twice over
    // the eight bytes.
    const std::uint8_t expected[] = {0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(0, std::memcmp(filled, expected, sizeof expected));
    ASSERT_EQ(ops->start(ops->context, 0x80001000), 0);
    // Once started, the state no longer comes with a table and info is reset to null. The pointer
    // kept in ops is still used for the close further down, so the table has to outlive this
    // change of state.
    EXPECT_EQ(io.getState(handle, &info), DTC_IO_STATE_READY);
    EXPECT_EQ(info, nullptr);
    EXPECT_NE(handshake(handle), 0u);
    EXPECT_EQ(ops->close(ops->context), 0) << io.getError();
    // Length 7 at this address identifies the image write, as opposed to the fill.
    EXPECT_FALSE(
        sim().waitForEvent("memory_write", {{"address", 0x80001000u}, {"length", 7}}).is_null());
    EXPECT_FALSE(
        sim().waitForEvent("firmware", {{"operation", "start"}, {"entry", 0x80001000u}}).is_null());
}

TEST_F(AdapterTest, LoaderTableOfAClosedConnectionFailsCleanly) {
    startSim({"--state", "2"});
    DTC_IO_Handle handle = open();
    void* info = nullptr;
    io.getState(handle, &info);
    ASSERT_NE(info, nullptr);
    // The table is copied while the connection is open, so the call below does not read the
    // table's own memory after the close. What is tested is that the context it carries is refused
    // with an error.
    loader_ops copy = *static_cast<loader_ops*>(info);
    io.close(handle);
    EXPECT_NE(copy.open(copy.context), 0);
    EXPECT_NE(std::string(io.getError()).find("no open connection"), std::string::npos);
}

// The simulator is in the same waiting state as in the loader tests, yet this connection is ready
// and gets no table: the answer depends on the service that was opened.
TEST_F(AdapterTest, ConfigurationServiceIsReadyWhileTheFirmwareIsAwaited) {
    startSim({"--state", "2"});
    DTC_IO_Handle handle = open("dtc_conf");
    void* info = reinterpret_cast<void*>(1);
    EXPECT_EQ(io.getState(handle, &info), DTC_IO_STATE_READY);
    EXPECT_EQ(info, nullptr);
}

TEST_F(AdapterTest, QlnkDataArrivesOnTheChannelConnection) {
    startSim();
    DTC_IO_Handle main = open();
    handshake(main);
    DTC_IO_Handle channel = open();  // opened without a handshake, as the QLNK channel is
    EXPECT_EQ(io.getState(channel, nullptr), DTC_IO_STATE_READY);
    // The command asks for 11 messages of 16 bytes. Each begins with its index as a little-endian
    // word, which lets the loop detect loss, duplicates and reordering.
    ASSERT_EQ(sim().control("qlnk 11 16"), "ok 11");
    for (std::uint32_t i = 0; i < 11; ++i) {
        Message data = receive(channel);
        ASSERT_EQ(data.result, DTC_IO_OK) << i;
        ASSERT_EQ(data.bytes.size(), 16u);
        EXPECT_EQ(little32(data.bytes, 0), i);
    }
    // A timeout of 0 only polls. With all 11 messages taken, neither connection may have one left,
    // so nothing was sent twice or to the connection that made the handshake.
    EXPECT_EQ(receive(channel, 0).result, DTC_IO_NO_MESSAGE);
    EXPECT_EQ(receive(main, 0).result, DTC_IO_NO_MESSAGE);
    std::uint32_t mainId = 0, channelId = 0;
    io.localId(main, &mainId);
    io.localId(channel, &channelId);
    // The status line lists the connections in the order they were opened, and marks the one
    // without a handshake as waiting.
    EXPECT_EQ(sim().control("status"), "ok state=0 connections=2 " + std::to_string(mainId) +
                                           ":dtc_io:client " + std::to_string(channelId) +
                                           ":dtc_io:waiting");
}

TEST_F(AdapterTest, DtcCallsTheHostWhileTheHostWaitsForItsReply) {
    startSim();
    DTC_IO_Handle handle = open();
    std::uint32_t client = handshake(handle);
    Bytes arguments = lookupArguments("host_svc", 0);
    std::string hex;
    for (auto byte : arguments) {
        // Two hex digits and the terminating zero.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    // The number in the answer is the sequence given to the DTC's call. The same 0 is expected in
    // the host_reply event below.
    ASSERT_EQ(sim().control("call 0 2 " + hex), "ok 0");

    // call() returns the next message, whatever it is. Here that is the DTC's own request, so the
    // reply to this call has to be fetched by a separate receive() later.
    Message incoming = call(handle, client, 0, 0);
    ASSERT_EQ(incoming.result, DTC_IO_OK);
    ASSERT_EQ(incoming.bytes.size(), 8 + arguments.size());
    EXPECT_EQ(incoming.bytes[0], 0);  // service 0
    EXPECT_EQ(incoming.bytes[2], 2);  // procedure 2
    EXPECT_EQ(incoming.bytes[3], 1);  // a call
    // The arguments start right after the 8-byte header, so a message to the host carries no
    // client-id prefix.
    EXPECT_EQ(Bytes(incoming.bytes.begin() + 8, incoming.bytes.end()), arguments);
    // The host answers it (port = the caller's id from bytes 4-5, here 0: prefixed), then gets
    // the reply to its own call.
    Bytes answer{0, 0, 0, 2, incoming.bytes[6], incoming.bytes[7], 0, 0};
    // The two result words, 0 and 3, are what the event shows as the hex text 0000000000000003.
    putXdr(answer, 0);
    putXdr(answer, 3);
    send(handle, 0, withPrefix(client, answer));
    Message reply = receive(handle);
    ASSERT_EQ(reply.result, DTC_IO_OK);
    EXPECT_EQ(reply.bytes[3], 2);
    auto hostReply = sim().waitForEvent("host_reply", {{"status", 0}, {"sequence", 0}});
    ASSERT_FALSE(hostReply.is_null());
    EXPECT_EQ(hostReply["results"], "0000000000000003");

    // This time the request reaches the host without the host having made a call of its own.
    ASSERT_EQ(sim().control("call-now 20 1"), "ok 1");
    Message now = receive(handle);
    ASSERT_EQ(now.result, DTC_IO_OK);
    EXPECT_EQ(now.bytes[0], 20);
    EXPECT_EQ(now.bytes[6], 1);  // sequence 1
}

TEST_F(AdapterTest, AddressComesFromThePerEmulatorSettingFirst) {
    SimProcess other;  // emulator 3's own simulator
    startSim();
    // Exported after the general address. If both settings shared one variable, this would
    // redirect kestrel:0 as well, and the checks below would fail.
    other.exportAddress(3);
    DTC_IO_Handle three = open("dtc_io", "kestrel:3");
    DTC_IO_Handle zero = open("dtc_io", "kestrel:0");
    EXPECT_FALSE(other.waitForEvent("open", {{"name", "kestrel:3"}}).is_null());
    EXPECT_FALSE(sim().waitForEvent("open", {{"name", "kestrel:0"}}).is_null());
    EXPECT_TRUE(other.events("open").size() == 1);
    io.close(three);
    io.close(zero);
}

TEST_F(AdapterTest, UnixSocketAddressSurvivesAKilledSimulator) {
    TempDir folder;
    std::string address = "unix:" + folder.file("dtc.sock");
    auto first = std::make_unique<SimProcess>(std::vector<std::string>{}, address);
    EXPECT_EQ(first->address(), address);
    // The address is exported once only; the second simulator is reached through the same setting.
    first->exportAddress();
    EXPECT_NE(handshake(open()), 0u);
    first->kill();  // leaves its socket file behind
    EXPECT_TRUE(fileExists(folder.file("dtc.sock")));
    // The new simulator must be able to listen on a path where the old socket file still lies.
    SimProcess second({}, address);
    EXPECT_NE(handshake(open()), 0u);
    // An orderly stop removes the socket file, whereas the kill above left it in place.
    second.stop();
    EXPECT_FALSE(fileExists(folder.file("dtc.sock")));
}

TEST_F(AdapterTest, NothingListeningFailsTheOpenWithTheAddress) {
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", "127.0.0.1:1");
    DTC_IO_Handle handle = 0;
    EXPECT_NE(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK);
    EXPECT_NE(std::string(io.getError()).find("127.0.0.1:1"), std::string::npos) << io.getError();
}

TEST_F(AdapterTest, CallerMistakesAreErrorsWithText) {
    startSim();
    DTC_IO_Handle handle = open();
    // One byte more than the largest message allowed.
    Bytes big(DTC_IO_MAX_MESSAGE + 1);
    EXPECT_EQ(io.send(handle, 0, 5, big.data(), static_cast<std::uint32_t>(big.size())),
              DTC_IO_ERROR);
    EXPECT_NE(std::string(io.getError()).find("exceeds"), std::string::npos);
    // Starts at 99 so that the zero expected after the failed send must have been written by
    // sendV2().
    std::uint32_t sent = 99;
    EXPECT_EQ(io.sendV2(handle, 0, 5, nullptr, 4, &sent), DTC_IO_ERROR);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(io.sendV2(handle, 0, 5, big.data(), 4, &sent), DTC_IO_OK);
    EXPECT_EQ(sent, 4u);
    EXPECT_EQ(io.receive(999, nullptr, nullptr, nullptr, 0, nullptr, 0), DTC_IO_ERROR);
    EXPECT_NE(std::string(io.getError()).find("999"), std::string::npos);
    EXPECT_EQ(io.close(handle), DTC_IO_OK);
    EXPECT_EQ(io.close(handle), DTC_IO_ERROR);
    EXPECT_EQ(io.open(nullptr, "dtc_io", &handle), DTC_IO_ERROR);
}

TEST_F(AdapterTest, ReceiveReadyTellsWhetherAMessageWaits) {
    startSim();
    DTC_IO_Handle handle = open();
    EXPECT_EQ(io.receiveReady(handle, 0), DTC_IO_NO_MESSAGE);
    send(handle, 0, Bytes{0xCC, 0xEC, 0xCC, 0xEC});
    ASSERT_FALSE(sim().waitForEvent("handshake").is_null());
    // The event shows that the DTC handled the handshake, not that its answer has reached the host
    // yet. The loop polls up to 500 times with 2 ms pauses, about a second in all.
    for (int i = 0; i < 500 && io.receiveReady(handle, 0) != DTC_IO_OK; ++i)
        ZK_CORE::platform::sleepMilliseconds(2);
    // Asking again after the loop has already seen the message shows that receiveReady() leaves it
    // in the queue.
    EXPECT_EQ(io.receiveReady(handle, 0), DTC_IO_OK);
}

// Each thread reads the text of its own last failure; the text lives in the thread itself, so
// that threads come and go without anything kept for them.
TEST(AdapterErrors, EachThreadKeepsItsOwnLastErrorText) {
    SimAdapter io;
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable allFailed;
    std::size_t failed = 0;
    for (std::uint32_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            EXPECT_STREQ(io.getError(), "no error") << "a new thread has no failure yet";
            EXPECT_EQ(io.close(1000 + i), DTC_IO_ERROR);
            {
                // Every thread fails before any reads its text back.
                std::unique_lock<std::mutex> guard(lock);
                if (++failed == seen.size()) allFailed.notify_all();
                allFailed.wait_for(guard, std::chrono::seconds(10),
                                   [&] { return failed == seen.size(); });
            }
            seen[i] = io.getError();
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::uint32_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], "no open connection with handle " + std::to_string(1000 + i));
    // A text longer than the room of a thread's text is cut, never written past it.
    const std::string name = "kestrel:" + std::string(3000, 'x');
    DTC_IO_Handle handle = 0;
    EXPECT_EQ(io.open(name.c_str(), "dtc_io", &handle), DTC_IO_ERROR);
    const std::string text = io.getError();
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.rfind("connection text \"kestrel:xxx", 0), 0u) << text;
}

}  // namespace
}  // namespace k2test
