// kestrel2 list against three configured emulators: one DTC running its firmware, one waiting for
// it, one address where nothing listens.
#include "platform/environment.h"
#include "tools/tool_fixture.h"

namespace k2test {
namespace {

// The plain KESTREL_DTC_ADDRESS is emulator 0 and a numeric suffix gives the number of the others.
// One listing must show all three and still exit with 0, although one of them cannot be reached.
TEST_F(ToolSimTest, ListShowsEveryConfiguredEmulator) {
    start({"--board-rev", "3"});
    // A second simulator beside the fixture's, ended when this local goes out of scope. It keeps
    // its default board revision, expected below as 2.
    SimProcess waiting({"--state", "2", "--epk-rev", "1.5.2.0"});
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", sim().address());
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS_1", "127.0.0.1:1");
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS_2", waiting.address());
    // The suffix is not a number, so this entry must not be listed; the size check below would see
    // a fourth one.
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS_X", "ignored:1");

    const ToolResult json = runTool({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json list = json.json()["emulators"];
    ASSERT_EQ(list.size(), 3u) << list;
    struct row {
        int number;
        std::string address;
        bool reachable;
        // JSON values and not strings, so that a row can expect null for what an unreachable DTC
        // cannot tell.
        nlohmann::json state, board, firmware;
    };
    const std::vector<row> rows = {
        {0, sim().address(), true, "firmware_running", "3", "1.6.0.0"},
        {1, "127.0.0.1:1", false, nullptr, nullptr, nullptr},
        {2, waiting.address(), true, "waiting_for_firmware", "2", "1.5.2.0"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const nlohmann::json& e = list[i];
        EXPECT_EQ(e["number"], rows[i].number);
        EXPECT_EQ(e["url"], "kestrel:" + std::to_string(rows[i].number));
        EXPECT_EQ(e["address"], rows[i].address);
        EXPECT_EQ(e["reachable"], rows[i].reachable);
        EXPECT_EQ(e["state"], rows[i].state);
        EXPECT_EQ(e["board_revision"], rows[i].board);
        EXPECT_EQ(e["firmware_version"], rows[i].firmware);
        // Exactly one of the two is null: a reachable DTC has a product class, an unreachable one
        // a reason.
        EXPECT_EQ(e["product_class"].is_null(), !rows[i].reachable);
        EXPECT_EQ(e["reason"].is_null(), rows[i].reachable) << e;
    }
    // The system's reason for the refused connect (its words differ from system to system).
    EXPECT_NE(list[1]["reason"].get<std::string>().find("connect to 127.0.0.1:1: "),
              std::string::npos)
        << list[1];

    const ToolResult text = runTool({"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const std::string& line :
         {"0   " + sim().address() + "  firmware running, KESTREL2 board rev 3, firmware 1.6.0.0\n",
          std::string("1   127.0.0.1:1") + std::string(sim().address().size() - 11, ' ') +
              "  unreachable: ",
          "2   " + waiting.address() + "  waiting for its firmware, KESTREL2 board rev 2"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

}  // namespace
}  // namespace k2test
