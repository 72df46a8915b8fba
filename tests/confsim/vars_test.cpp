// CONF::Vars against the simulator: reads in several chunks, writes with the skipping and
// cleaning rules (and in several chunks), restore, and the oversized reply block.
#include "conf/conf_vars.h"
#include "confsim/confsim_fixture.h"
#include "confsim/endless_dtc.h"
#include "platform/environment.h"

using ZK_CORE::DTC::CONF::Vars;

namespace k2test {
namespace {

TEST_F(ConfSimTest, ReadTakesSeveralChunksOfWholeLines) {
    start();
    for (int i = 0; i < 100; ++i) {
        const std::string value(900, static_cast<char>('a' + i % 26));
        ASSERT_EQ(sim().control("var set big" + std::to_string(i) + " " + value), "ok");
    }
    Vars vars(kUrl);
    vars.read();
    EXPECT_EQ(vars.lookup("epkRev"), "1.6.0.0");
    EXPECT_EQ(vars.lookup("_error"), "none");
    EXPECT_EQ(vars.lookup("big0"), std::string(900, 'a'));
    EXPECT_EQ(vars.lookup("big99"), std::string(900, 'a' + 99 % 26));
    EXPECT_EQ(vars.back().first, "big99") << "the order the DTC lists them in";

    const auto reads = events("variables_read");
    ASSERT_GE(reads.size(), 3u);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_LE(reads[i]["length"].get<int>(), 32768);
        const int first = i == 0 ? 0 : reads[i - 1]["continuation"].get<int>();
        EXPECT_EQ(reads[i]["first"].get<int>(), first) << "the host sends back the continuation";
    }
    EXPECT_EQ(reads.back()["continuation"], 0);
}

TEST_F(ConfSimTest, WriteSkipsEmptyPairsAndCleansTheText) {
    start();
    Vars vars(kUrl);
    vars.assign({{"a", "1"},
                 {"e", ""},
                 {"", "orphan"},
                 {"b", "x\ty"},
                 {"c", "caf\xC3\xA9\x7F!"},
                 {"d", "p=q"}});
    vars.write();
    const auto writes = events("variables_written");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["length"], 32768);
    EXPECT_EQ(writes[0]["variables"],
              (nlohmann::json{{"a", "1"}, {"b", "x y"}, {"c", "caf!"}, {"d", "p=q"}}));
    EXPECT_EQ(sim().control("var get b"), "ok x y");
    EXPECT_EQ(sim().control("var get e"), "error no variable e");
}

TEST_F(ConfSimTest, WriteOfALargeListTakesSeveralChunks) {
    start();
    Vars vars(kUrl);
    for (int i = 0; i < 70; ++i) vars.emplace_back("w" + std::to_string(i), std::string(1000, 'v'));
    vars.write();
    EXPECT_EQ(events("variables_written").size(), 3u);
    vars.read();
    EXPECT_EQ(vars.lookup("w69"), std::string(1000, 'v'));
}

TEST_F(ConfSimTest, RestoreBringsBackTheDefaultsTheDtcStartedWith) {
    start({"--epk-rev", "1.5.0.0", "--var", "dtcName=bench-7"});
    Vars vars(kUrl);
    vars.assign({{"dtcName", "renamed"}, {"epkRev", "9.9.9.9"}, {"extra", "1"}});
    vars.write();
    vars.restore();
    EXPECT_EQ(vars.size(), 3u) << "restore leaves the host's list alone";
    vars.read();
    EXPECT_EQ(vars.lookup("dtcName"), "bench-7");
    EXPECT_EQ(vars.lookup("epkRev"), "1.5.0.0");
    expectConfError([&] { vars.lookup("extra"); }, 5, "invalid variable name : extra");
    EXPECT_EQ(events("restore").size(), 1u);
}

TEST_F(ConfSimTest, AnOversizedReplyBlockMakesTheReadFail) {
    start({"--conf-block-40000"});
    Vars vars(kUrl);
    expectConfError([&] { vars.read(); }, 14,
                    "remote procedure call failed : failed while reading the DTC configuration");
    ASSERT_EQ(sim().control("set conf-block-40000 off"), "ok");
    vars.read();
    EXPECT_EQ(vars.lookup("epkRev"), "1.6.0.0");
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// A DTC whose continuation is never 0 once filled the host's memory. The read stops once the
// variable text passes its bound (64 MiB), or after 65,536 chunks for a DTC that sends empty ones,
// with code 14; the pairs read until then stay.
TEST_F(ConfSimTest, AVariableListThatNeverEndsIsCutOff) {
    const std::pair<std::size_t, std::size_t> cases[] = {{32000, 3000}, {0, 70000}};
    for (const auto& [text, chunks] : cases) {
        SCOPED_TRACE(text);
        EndlessDtc dtc(text, chunks);
        ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", dtc.address());
        Vars vars(kUrl);
        expectConfError([&] { vars.read(); }, 14,
                        "remote procedure call failed : failed while reading the DTC "
                        "configuration : the DTC's variable list does not end within 67108864 "
                        "bytes or 65536 chunks");
        EXPECT_LT(dtc.chunksSent(), chunks) << "the host stopped asking";
        if (text != 0) {
            EXPECT_GT(vars.size() * 100, Vars::kReadTextLimit);
            EXPECT_EQ(vars.front().first, "v0");
        }
    }
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// The host sends back what the DTC answered: the length of the previous reply's block (its own
// 32,768 at first) and the continuation (0 at first).
TEST_F(ConfSimTest, EachReadSendsBackTheLengthAndContinuationOfTheReplyBefore) {
    EndlessDtc dtc(1000, 3);
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", dtc.address());
    Vars vars(kUrl);
    vars.read();
    EXPECT_EQ(vars.size(), 30u);
    EXPECT_EQ(dtc.requests(), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                  {32768, 0}, {1000, 1}, {1000, 2}}));
}

// A read that fails after some chunks keeps the pairs of the chunks parsed so far.
TEST_F(ConfSimTest, AReadFailingAfterSomeChunksKeepsWhatItRead) {
    start();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(sim().control("var set big" + std::to_string(i) + " " + std::string(900, 'v')),
                  "ok");
    Vars vars(kUrl);
    // The read's first call is answered, its second is dropped with the connection.
    ASSERT_EQ(sim().control("set drop-after 2"), "ok");
    expectConfError([&] { vars.read(); }, 14,
                    "remote procedure call failed : failed while reading the DTC configuration");
    const auto reads = events("variables_read");
    ASSERT_EQ(reads.size(), 1u);
    // The continuation is the index of the first variable of the next chunk.
    EXPECT_EQ(vars.size(), reads[0]["continuation"].get<std::size_t>()) << "the whole chunk";
    EXPECT_EQ(vars.lookup("epkRev"), "1.6.0.0");
    EXPECT_EQ(vars.back().second, std::string(900, 'v'));
}

}  // namespace
}  // namespace k2test
