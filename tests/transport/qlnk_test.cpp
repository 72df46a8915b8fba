#include <kestrel2/qlnk.h>

#include "platform/loaded_library.h"
#include "platform/platform.h"
#include "transport/transport_fixture.h"

using namespace ZK_CORE::DTC;
using k2test::TransportTest;

namespace {
// Reads nothing and reports success, so the calls below pass whatever results the reply carries.
int32_t xdr_ignore(xdr_stream*, void*) { return 1; }
}  // namespace

TEST_F(TransportTest, QlnkChannelOpensOnceAndRoutesTenMessagesPerPass) {
    ASSERT_EQ(open(), 1);
    const int id = EMU_getQLNKid(handle_);
    ASSERT_GE(id, 0);
    EXPECT_EQ(EMU_getQLNKid(handle_), id);
    EXPECT_EQ(sim_.events("open").size(), 2u) << "the channel is opened once";

    ASSERT_EQ(sim_.control("qlnk 11 8"), "ok 11");
    // The DTC journals the data once every message is written to the host's socket.
    ASSERT_FALSE(sim_.waitForEvent("qlnk_data", {{"count", 11}, {"length", 8}}).is_null());
    HandleECom record = client(0);
    ASSERT_EQ(clnt_call(&record, 0, xdr_void, nullptr, xdr_ignore, nullptr, 25), RPC_OK);
    namespace platform = ZK_CORE::platform;
    void* qlnk = platform::loadedLibrary(std::string("qlnk") + platform::kLibrarySuffix);
    ASSERT_NE(qlnk, nullptr) << "the driver loaded the host's QLNK library";
    std::string error;
    auto count = reinterpret_cast<int (*)()>(platform::findSymbol(qlnk, "qlnk_test_count", error));
    auto firstWord = reinterpret_cast<uint32_t (*)(int)>(
        platform::findSymbol(qlnk, "qlnk_test_first_word", error));
    EXPECT_EQ(count(), 10);
    ASSERT_EQ(clnt_call(&record, 0, xdr_void, nullptr, xdr_ignore, nullptr, 25), RPC_OK);
    EXPECT_EQ(count(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(firstWord(i), static_cast<uint32_t>(i));
    platform::freeLibrary(qlnk);
}

TEST_F(TransportTest, CommandRecordsAsTheDtcReceivesThem) {
    ASSERT_EQ(open(), 1);
    const uint8_t payload[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(qlnk_send_data(handle_, 3, 9, 0x11, 0x22, 5, payload), 1);
    EXPECT_EQ(qlnk_send_data(handle_, 3, 9, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(qlnk_flow_control(handle_, 3, 7), 1);
    EXPECT_EQ(qlnk_flow_control(handle_, 3, 0), 1);
    qlnk_reset(handle_, 3);
    EXPECT_EQ(qlnk_send_data(handle_, 3, 9, 0, 0, -1, payload), 0) << "negative length";
    EXPECT_EQ(qlnk_send_data(handle_, 3, 9, 0, 0, 65533, payload), 0) << "does not fit";
    EXPECT_EQ(qlnk_enable_control(42), 42);

    sim_.waitForEvent("qlnk", {{"command", 5}});
    const auto records = sim_.events("qlnk");
    // The two refused sends and qlnk_enable_control leave no record.
    ASSERT_EQ(records.size(), 5u);
    // A 20-byte header plus the payload padded to a multiple of 4: 5 becomes 8, giving 28, while
    // length stays 5.
    EXPECT_EQ(records[0]["size"], 28);
    EXPECT_EQ(records[0]["length"], 5);
    EXPECT_EQ(records[0]["argument1"], 0x11);
    EXPECT_EQ(records[0]["data"], "0102030405");
    EXPECT_EQ(records[1]["size"], 20);
    EXPECT_EQ(records[2]["command"], 1);
    // Any nonzero value is not sent as given: 7 arrives as all ones, while 0 stays 0.
    EXPECT_EQ(records[2]["argument1"], 0xFFFFFFFFu);
    EXPECT_EQ(records[3]["argument1"], 0);
    EXPECT_EQ(records[4]["argument1"], 0xFFFFFFFFu);
    EXPECT_EQ(records[4]["argument2"], 0);
    for (const auto& record : records) EXPECT_EQ(record["port"], 3);
}

TEST_F(TransportTest, QlnkOnPortZeroCarriesTheClientIdPrefix) {
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(qlnk_flow_control(handle_, 0, 1), 1);
    const auto message = sim_.waitForEvent("message", {{"port", 0}, {"length", 24}});
    ASSERT_FALSE(message.is_null());
    EXPECT_EQ(message["client_id"].get<uint32_t>(), handle_->clientId);
    EXPECT_FALSE(sim_.waitForEvent("qlnk", {{"command", 1}}).is_null());
}

// The largest payloads make a record of exactly the 65,552-byte message buffer; on port 0 the
// client-id prefix makes it the largest message of 65,556 bytes.
TEST_F(TransportTest, RecordsThatFillTheMessageBufferExactlyAreSent) {
    ASSERT_EQ(open(), 1);
    std::vector<uint8_t> payload(65533, 0x3C);
    // Lengths 65529 to 65532 all pad to 65532, plus 20 is 65552; 65533 would pad to 65536 and
    // overshoot. Port 0 comes last because the wait below takes its record as the sign that the
    // earlier ones arrived.
    const struct {
        int32_t port, length, size;
    } cases[] = {{3, 65529, 65552}, {3, 65530, 65552}, {3, 65532, 65552}, {0, 65532, 65552}};
    for (const auto& c : cases) {
        EXPECT_EQ(qlnk_send_data(handle_, c.port, 9, 0, 0, c.length, payload.data()), 1)
            << c.length;
    }
    EXPECT_EQ(qlnk_send_data(handle_, 3, 9, 0, 0, 65533, payload.data()), 0) << "one byte more";
    ASSERT_FALSE(sim_.waitForEvent("qlnk", {{"port", 0}}).is_null());
    const auto records = sim_.events("qlnk");
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["length"], cases[i].length);
        EXPECT_EQ(records[i]["size"], cases[i].size);
    }
    EXPECT_FALSE(sim_.waitForEvent("message", {{"port", 0}, {"length", 65556}}).is_null());
}
