#include "utilities/name_table.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZK_CORE;

namespace {
// The header must stay the first member: the tests cast a found name_table_entry pointer straight
// back to Named.
struct Named {
    name_table_entry header;
    std::string name;
    int value;
};
}  // namespace

TEST(NameTable, BucketsFollowTheSignExtendedHash) {
    uint32_t length = 99;
    EXPECT_EQ(name_table_bucket("AB", 32 - 4, &length), 11u);
    EXPECT_EQ(length, 2u);
    // As a signed char 0xE9 is 233 - 256 = -23; an unsigned reading would feed 233 into the hash.
    // The null length pointer shows that this output is optional.
    EXPECT_EQ(name_table_bucket("\xE9", 32 - 4, nullptr), 15u) << "0xE9 counts as -23";
    EXPECT_EQ(name_table_bucket("", 32 - 4, &length), 0u);
    EXPECT_EQ(length, 0u);
}

TEST(NameTable, FindsByExactNameAndTag) {
    name_table table;
    // The bucket count's edges: 2^1 to 2^8.
    for (const auto& [bits, accepted] : {std::pair{0u, false}, {1u, true}, {8u, true}, {9u, false}})
        EXPECT_EQ(name_table_init(&table, bits), accepted) << bits;
    ASSERT_TRUE(name_table_init(&table, 3));
    std::vector<Named> entries = {{{}, "ecomconnection", 0},
                                  {{}, "Ecomconnection", 1},
                                  {{}, "ecomconnection", 2},
                                  {{}, "", 3}};
    const uint32_t tags[] = {0, 0, 1, 0};
    for (size_t i = 0; i < entries.size(); ++i) {
        name_table_insert(&table, &entries[i].header, entries[i].name.c_str(), tags[i]);
    }
    auto value = [&](const char* name, uint32_t tag) {
        auto* e = reinterpret_cast<Named*>(name_table_find(&table, name, tag));
        return e ? e->value : -1;
    };
    EXPECT_EQ(value("ecomconnection", 0), 0);
    EXPECT_EQ(value("Ecomconnection", 0), 1) << "case matters";
    EXPECT_EQ(value("ecomconnection", 1), 2) << "the tag is part of the key";
    EXPECT_EQ(value("", 0), 3) << "the empty name is a valid key";
    EXPECT_EQ(value("ecomconnectio", 0), -1);
    EXPECT_EQ(value("ecomconnection", 7), -1);

    Named newer{{}, "ecomconnection", 4};
    name_table_insert(&table, &newer.header, newer.name.c_str(), 0);
    EXPECT_EQ(value("ecomconnection", 0), 4) << "a second entry of a key shadows the first";
}

TEST(NameTable, WalkUnlinksAndStops) {
    name_table table;
    name_table_init(&table, 4);
    EXPECT_EQ(name_table_walk(
                  &table, [](name_table_entry*, void*) { return 0u; }, nullptr),
              0u);
    std::vector<Named> entries;
    // All entries are added before the first insert, since a growing vector would move headers the
    // table already points to.
    for (int i = 0; i < 10; ++i) entries.push_back({{}, "n" + std::to_string(i), i});
    for (auto& e : entries) name_table_insert(&table, &e.header, e.name.c_str(), 0);

    int visited = 0;
    EXPECT_EQ(name_table_walk(
                  &table,
                  [](name_table_entry* entry, void* count) {
                      ++*static_cast<int*>(count);
                      // Unlinks the odd values and continues; all 10 visits show that removing the
                      // current entry does not lose the rest.
                      return reinterpret_cast<Named*>(entry)->value % 2 ? kNameTableUnlink : 0u;
                  },
                  &visited),
              0u);
    EXPECT_EQ(visited, 10);
    for (auto& e : entries) {
        EXPECT_EQ(name_table_find(&table, e.name.c_str(), 0) != nullptr, e.value % 2 == 0)
            << e.name;
    }

    visited = 0;
    EXPECT_EQ(name_table_walk(
                  &table,
                  [](name_table_entry*, void* count) {
                      ++*static_cast<int*>(count);
                      // A result of 3 both removes the entry and ends the walk, which returns it:
                      // of the 5 even entries, 4 are left.
                      return 3u;
                  },
                  &visited),
              3u);
    EXPECT_EQ(visited, 1) << "the walk stops at the first entry";
    int left = 0;
    name_table_walk(
        &table,
        [](name_table_entry*, void* count) {
            ++*static_cast<int*>(count);
            return 0u;
        },
        &left);
    EXPECT_EQ(left, 4);
}
