#include <kestrel2/rpc.h>

#include "transport/transport_fixture.h"

using namespace ZK_CORE::DTC;
using k2test::StatusValue;
using k2test::TransportTest;

namespace {
// XDR of the lookup arguments ("ecomconnection", version `version`) as the control port takes it.
std::string lookupHex(int version) {
    return "0000000e65636f6d636f6e6e656374696f6e0000" + std::string(7, '0') +
           std::to_string(version);
}

}  // namespace

TEST_F(TransportTest, CallsCarryIncreasingSequenceNumbersAndDecodeResults) {
    ASSERT_EQ(open(), 1);
    HandleECom record = client(0);
    StatusValue result{-1, 0xFFFF};
    EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);
    const auto calls = sim_.events("call");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["sequence"].get<int>(), calls[0]["sequence"].get<int>() + 1);
    EXPECT_EQ(calls[0]["client_id"].get<uint32_t>(), handle_->clientId & 0xFFFF);
}

TEST_F(TransportTest, ClntCreateLooksUpOnTheMostRecentEmulatorConnection) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(clnt_create("ecomconnection", "tcp"), nullptr) << "no connection open yet";
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "E_RPCENV_FILEHANDLE(-2) Invalid file handle\n");

    ASSERT_EQ(open(), 1);
    HandleECom* found = clnt_create("ecomconnection", "tcp");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->service_id, 0);
    EXPECT_EQ(found->connection, handle_);
    EXPECT_EQ(clnt_create("no-such-service", "tcp"), nullptr);
    StatusValue result{};
    EXPECT_EQ(clnt_call(found, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);
    clnt_destroy(found);
}

TEST_F(TransportTest, ErrorStatusesLeaveResultsAndShowInPerror) {
    ASSERT_EQ(open(), 1);
    HandleECom record = client(0);
    StatusValue result{7, 7};
    EXPECT_EQ(clnt_call(&record, 99, xdr_void, nullptr, StatusValue::codec, &result, 25),
              RPC_BAD_METHOD);
    EXPECT_EQ(result.status, 7);
    testing::internal::CaptureStdout();
    clnt_perror(&record, "lookup");
    HandleECom missing = client(20);
    EXPECT_EQ(clnt_call(&missing, 0, xdr_void, nullptr, StatusValue::codec, &result, 25),
              RPC_BAD_HANDLE);
    EXPECT_EQ(clnt_call(&record, 1, xdr_void, nullptr, nullptr, nullptr, 25), RPC_OK)
        << "one-way: answered at once";
    clnt_perror(&record, "after one-way");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "lookup; RPC Error Status: Bad method number\n"
              "after one-way; RPC Error Status: Bad object handle\n");
}

TEST_F(TransportTest, DtcCallsToHostServicesAreServedWhileTheHostWaits) {
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(sim_.control("call 0 2 " + lookupHex(0)), "ok 0");
    ASSERT_EQ(sim_.control("call 0 2 " + lookupHex(1)), "ok 1");
    ASSERT_EQ(sim_.control("call 20 0"), "ok 2");
    ASSERT_EQ(sim_.control("call 0 9"), "ok 3");
    ASSERT_EQ(sim_.control("call 0 1 00000005"), "ok 4");
    ASSERT_EQ(sim_.control("call 0 0"), "ok 5");
    HandleECom record = client(0);
    StatusValue result{};
    EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);

    const auto last = sim_.waitForEvent("host_reply", {{"sequence", 5}});
    ASSERT_FALSE(last.is_null());
    const auto replies = sim_.events("host_reply");
    ASSERT_EQ(replies.size(), 5u) << "the one-way call got no reply";
    const struct {
        int sequence, status;
        const char* results;
    } expected[] = {{0, 0, "0000000000000000"},
                    {1, 0, "000000000000ffff"},
                    {2, 1, ""},
                    {3, 2, ""},
                    {5, 0, "0000000000000000"}};
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i]["sequence"], expected[i].sequence);
        EXPECT_EQ(replies[i]["status"], expected[i].status) << "sequence " << expected[i].sequence;
        EXPECT_EQ(replies[i]["results"], expected[i].results);
        EXPECT_EQ(replies[i]["port"], 0) << "answered to the DTC's client id";
    }
}

TEST_F(TransportTest, HandleCodecDecodesOverTheCallersConnection) {
    HandleECom caller{5, 0x0102, 3, 0, reinterpret_cast<RpcenvHandle*>(0x1234)};
    uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    xdr_stream stream{};
    stream.context = &caller;
    xdrmem_create(&stream, bytes, 4, XDR_DECODE);
    HandleECom decoded{};
    EXPECT_EQ(xdr_HandleECom(&stream, &decoded), 1);
    EXPECT_EQ(decoded.service_id, 0xFFFF);
    EXPECT_EQ(decoded.client_id, 0x0102);
    EXPECT_EQ(decoded.connection, caller.connection);
    EXPECT_EQ(xdr_HandleECom(&stream, &decoded), 0) << "no room left";
    EXPECT_EQ(decoded.service_id, 0xFFFF);
}

TEST_F(TransportTest, DtcMessagesOfAnotherDirectionAreServedAndEndTheWait) {
    ASSERT_EQ(open(), 1);
    HandleECom record = client(0);
    StatusValue result{};
    // Procedure 0 of service 0 from client 0 with sequence 7 and direction 0: served, and the wait
    // goes on to the reply of the host's own call.
    ASSERT_EQ(sim_.control("send 0 0000000000000700"), "ok");
    EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);
    EXPECT_FALSE(sim_.waitForEvent("host_reply", {{"sequence", 7}}).is_null());

    // The same with direction 3: served, but the wait ends there without a reply.
    ASSERT_EQ(sim_.control("send 0 0000000300000800"), "ok");
    EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25),
              RPC_RECEIVE_FAILED);
    EXPECT_FALSE(sim_.waitForEvent("host_reply", {{"sequence", 8}}).is_null());
}

namespace {

int32_t answerFor41 = 0;
void* addOne(HandleECom*, void* arguments) {
    answerFor41 = *static_cast<int32_t*>(arguments) + 1;
    return &answerFor41;
}
void* noResult(HandleECom*, void*) { return nullptr; }

xdr_codec codecOf(int32_t (*codec)(xdr_stream*, int32_t*)) {
    return reinterpret_cast<xdr_codec>(codec);
}

}  // namespace

// A service of the host's own, registered with svc_register and called by the DTC while the host
// waits: a served call, arguments that do not decode, argument records above the 256-byte area
// (257 and 300 bytes) and one that fills it, and a stub without a result.
TEST_F(TransportTest, RegisteredHostServiceAnswersTheDtc) {
    ASSERT_EQ(open(), 1);
    static SVC_METHOD_TABLE(5) table = {SVC_COUNT_SLOT(5),
                                        {{addOne, codecOf(xdr_int), 4, codecOf(xdr_int), 4},
                                         {addOne, codecOf(xdr_int), 300, codecOf(xdr_int), 4},
                                         {noResult, nullptr, 0, codecOf(xdr_int), 4},
                                         {addOne, codecOf(xdr_int), 256, codecOf(xdr_int), 4},
                                         {addOne, codecOf(xdr_int), 257, codecOf(xdr_int), 4}}};
    const svc_record record{table.methods, "k2echo", 3};
    ASSERT_EQ(svc_register(&record, 1), 1);

    // "k2echo" version 3, as the name lookup's XDR arguments.
    ASSERT_EQ(sim_.control("call 0 2 000000066b326563686f000000000003"), "ok 0");
    ASSERT_EQ(sim_.control("call 1 0 00000029"), "ok 1");
    ASSERT_EQ(sim_.control("call 1 0"), "ok 2");
    ASSERT_EQ(sim_.control("call 1 1 00000029"), "ok 3");
    ASSERT_EQ(sim_.control("call 1 2"), "ok 4");
    ASSERT_EQ(sim_.control("call 1 3 00000029"), "ok 5");
    ASSERT_EQ(sim_.control("call 1 4 00000029"), "ok 6");
    HandleECom caller = client(0);
    StatusValue result{};
    EXPECT_EQ(clnt_call(&caller, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);

    ASSERT_FALSE(sim_.waitForEvent("host_reply", {{"sequence", 6}}).is_null());
    const auto replies = sim_.events("host_reply");
    const struct {
        int status;
        const char* results;
    } expected[] = {{0, "0000000000000001"},  // the lookup: status 0, id 1 (first free slot)
                    {0, "0000002a"},          // 41 + 1
                    {3, ""},                  // no argument to decode
                    {3, ""},                  // a 300-byte record does not fit the area
                    {4, ""},                  // no result to encode
                    {0, "0000002a"},          // a 256-byte record fills the area
                    {3, ""}};                 // a 257-byte one does not fit
    ASSERT_EQ(replies.size(), std::size(expected));
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i]["sequence"], i);
        EXPECT_EQ(replies[i]["status"], expected[i].status) << "call " << i;
        EXPECT_EQ(replies[i]["results"], expected[i].results) << "call " << i;
    }
}

// The sequence counter is 16 bits: after 65,535 it starts again at 0. Calls without a connection
// fail at the send but still take their number.
// Counts from the process's first call, so it needs a process of its own.
TEST_F(TransportTest, SequenceNumberWrapsAfter65535) {
    if (k2test::ranInFreshProcess()) return;
    HandleECom unconnected{0, 0, 0, 0, nullptr};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 65535; ++i) {
        ASSERT_EQ(clnt_call(&unconnected, 0, xdr_void, nullptr, nullptr, nullptr, 25),
                  RPC_SEND_FAILED);
    }
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(open(), 1);
    HandleECom record = client(0);
    StatusValue result{};
    ASSERT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);
    ASSERT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25), RPC_OK);
    const auto calls = sim_.events("call");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["sequence"], 65535);
    EXPECT_EQ(calls[1]["sequence"], 0);
}

// Statuses that only a peer sends: 9 has a text of its own, 11 and above share one.
TEST_F(TransportTest, PerrorNamesStatusesThatOnlyAPeerSends) {
    ASSERT_EQ(open(), 1);
    HandleECom record = client(0);
    const struct {
        const char* status;
        int code;
        const char* text;
    } cases[] = {{"09", 9, "Receive timed out"},
                 {"0b", 11, "Unknown status returned"},
                 {"ff", 255, "Unknown status returned"}};
    // Replies that come before the call's own are taken as its reply (sequence numbers are not
    // compared), so each call gets one of these.
    for (const auto& c : cases)
        ASSERT_EQ(sim_.control(std::string("send 0 0000") + c.status + "0200000000"), "ok");
    std::string expected;
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        StatusValue result{7, 7};
        EXPECT_EQ(clnt_call(&record, 0, xdr_void, nullptr, StatusValue::codec, &result, 25),
                  c.code);
        EXPECT_EQ(result.status, 7);
        clnt_perror(&record, "peer");
        expected += std::string("peer; RPC Error Status: ") + c.text + "\n";
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}
