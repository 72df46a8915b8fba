// The configuration client's text handling: variable chunks, versions, staging names, shell
// words, the clock text.
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "xdr/conf_protocol.h"

using namespace ZK_CORE::DTC::CONF;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ConfVariables, ParsingStopsAtTheFirstLineWithoutEquals) {
    struct Case {
        std::string chunk;
        Pairs expected;
    };
    // A line is split at its first equals sign, so b keeps "x=y". A carriage return stays in the
    // value, an empty name is accepted, and an empty line or a zero byte ends the parsing. The
    // explicit length 9 is needed to get the embedded zero into the string.
    const Case cases[] = {
        {"a=1\nb=x=y\n", {{"a", "1"}, {"b", "x=y"}}},   {"a=1\n\nb=2", {{"a", "1"}}},
        {"a=1\nb=2", {{"a", "1"}, {"b", "2"}}},         {"k=v\r\n", {{"k", "v\r"}}},
        {std::string("a=1\n\0b=2\n", 9), {{"a", "1"}}}, {"noequals\na=1", {}},
        {"=empty name\n", {{"", "empty name"}}},
    };
    for (const Case& c : cases) {
        Pairs out;
        parseVariables(c.chunk.data(), c.chunk.size(), out);
        EXPECT_EQ(out, c.expected) << c.chunk;
    }
    // Never beyond the buffer, even without a zero byte.
    const std::string unterminated = "a=1\nb=2";
    Pairs out;
    // Six bytes cover "a=1", the newline and "b=", so the 2 is out of bounds and b comes out
    // empty.
    parseVariables(unterminated.data(), 6, out);
    EXPECT_EQ(out, (Pairs{{"a", "1"}, {"b", ""}}));
}

TEST(ConfVariables, ChunksSkipEmptyPairsAndCleanBytes) {
    // Prefilled with x so that bytes the function fails to clear show up in the check for trailing
    // zeros.
    std::vector<char> chunk(kBlockSize, 'x');
    size_t position = 0;
    fillVariableChunk({{"a", "1"}, {"e", ""}, {"", "v"}, {"b", "2"}}, position, chunk.data(),
                      chunk.size());
    EXPECT_EQ(position, 0u) << "the list was exhausted";
    EXPECT_EQ(std::string(chunk.data()), "a=1\nb=2\n");
    EXPECT_TRUE(std::all_of(chunk.begin() + 8, chunk.end(), [](char c) { return c == 0; }));

    // The tab becomes a space, while the bytes C3 A9 7F 01 are dropped without a replacement.
    fillVariableChunk({{"name", "tab\there"}, {"c", "caf\xC3\xA9\x7F\x01!"}}, position,
                      chunk.data(), chunk.size());
    EXPECT_EQ(std::string(chunk.data()), "name=tab here\nc=caf!\n");
}

TEST(ConfVariables, ChunksSplitWhereTheNextLineWouldFill) {
    // Each big line takes 4 + 20000 + 1 = 20005 bytes. Two of them do not fit in one chunk, but
    // the second one and the 8 bytes of "three=3" do.
    const std::string big(20000, 'v');
    Pairs pairs = {{"one", big}, {"two", big}, {"three", "3"}};
    std::vector<char> chunk(kBlockSize);
    size_t position = 0;
    fillVariableChunk(pairs, position, chunk.data(), chunk.size());
    // The position is the index of the pair to resume from and is passed back unchanged; 0 means
    // that the list is finished.
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(std::string(chunk.data()), "one=" + big + "\n");
    fillVariableChunk(pairs, position, chunk.data(), chunk.size());
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(std::string(chunk.data()), "two=" + big + "\nthree=3\n");

    // A line that cannot fit even in an empty chunk raises an exception instead of being cut.
    Pairs huge = {{"x", std::string(kBlockSize, 'h')}};
    position = 0;
    try {
        fillVariableChunk(huge, position, chunk.data(), chunk.size());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 1);
        EXPECT_STREQ(e.what(), "operation failed");
    }
}

TEST(ConfVersions, FourPartComparison) {
    struct Case {
        const char* version;
        int a, b, c, d;
        bool atLeast;
    };
    const Case cases[] = {{"1.6.0.0", 1, 6, 0, 0, true},    {"1.5.9.9", 1, 6, 0, 0, false},
                          {"2.0.0.0", 1, 6, 0, 0, true},    {"1.6.0.1", 1, 6, 0, 0, true},
                          {"1.4.0.5", 1, 5, 0, 0, false},   {"1.10.0.0", 1, 6, 0, 0, true},
                          {"0x10.0.0.0", 16, 0, 0, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(versionAtLeast(c.version, c.a, c.b, c.c, c.d), c.atLeast) << c.version;
    }
    // Fewer than four numbers is an error, not merely an older version; "1.6.0." has its third dot
    // but nothing after it.
    for (const char* bad : {"2.0", "", "1.6.0."}) {
        try {
            versionAtLeast(bad, 1, 6, 0, 0);
            FAIL() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), 17);
            EXPECT_EQ(std::string(e.what()),
                      std::string("configuration data corrupted : invalid epkRev format : ") + bad +
                          " : resetting the configuration variables to their default values by "
                          "using the \"restore\" command may resolve the issue");
        }
    }
}

TEST(ConfManagerText, StagingPathsAndShellWords) {
    // Both kinds of slash separate folders, and only the part after the last one is kept.
    EXPECT_EQ(Manager::stagingPath("D:\\fw\\a.out"), "/tmp/a.out");
    EXPECT_EQ(Manager::stagingPath("dir/a.out"), "/tmp/a.out");
    EXPECT_EQ(Manager::stagingPath("a.out"), "/tmp/a.out");
    EXPECT_EQ(Manager::stagingPath("dir/"), "/tmp/");
    EXPECT_EQ(Manager::stagingPath("../../etc/passwd"), "/tmp/passwd");
    EXPECT_EQ(Manager::shellWord("/tmp/a b"), "'/tmp/a b'");
    // A single quote cannot appear inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened. Everything else stays literal.
    EXPECT_EQ(Manager::shellWord("/tmp/it's;$(x)`y`\n"), "'/tmp/it'\\''s;$(x)`y`\n'");
    EXPECT_TRUE(
        std::regex_match(Manager::clockText(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")))
        << Manager::clockText();
}

TEST(ConfManagerText, WaitSecondsEndsWithinTheNextSecond) {
    const auto start = std::chrono::steady_clock::now();
    Manager::waitSeconds(0);
    // Even a wait of 0 may run to the next full second, hence 1000 ms plus 100 ms of slack.
    EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
}
