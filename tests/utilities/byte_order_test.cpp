// Fixed-order loads and stores against byte sequences written out by hand.
#include "utilities/byte_order.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using namespace ZK_CORE;

namespace {

TEST(ByteOrder, LoadsAndStoresInEachOrder) {
    // The top bit of 0xF4 is set, so a load that sign-extends a byte would give a wrong value.
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0xF4};
    EXPECT_EQ(loadLittle16(bytes), 0x2211);
    EXPECT_EQ(loadBig16(bytes), 0x1122);
    EXPECT_EQ(loadLittle32(bytes), 0xF4332211u);
    EXPECT_EQ(loadBig32(bytes), 0x112233F4u);
    EXPECT_EQ(reverseBytes32(0x112233F4u), 0xF4332211u);

    // The 0xEE filler reveals a 16-bit store that writes past its two bytes.
    std::vector<uint8_t> out(4, 0xEE);
    storeLittle16(out.data(), 0xF4A5);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xA5, 0xF4, 0xEE, 0xEE})) << "two bytes only";
    storeBig16(out.data(), 0xF4A5);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xF4, 0xA5, 0xEE, 0xEE}));
    // Four different bytes, so any swapped pair shows; each store overwrites all that the previous
    // one left.
    storeLittle32(out.data(), 0x8899AABBu);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xBB, 0xAA, 0x99, 0x88}));
    storeBig32(out.data(), 0x8899AABBu);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x88, 0x99, 0xAA, 0xBB}));
}

}  // namespace
