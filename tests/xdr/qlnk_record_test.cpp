// The QLNK command record view against the record's byte layout, written out by hand.
#include "xdr/qlnk_record.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

using ZK_CORE::DTC::QlnkRecordHeader;

namespace {

TEST(QlnkRecordHeader, LayoutAndFieldsByName) {
    const QlnkRecordHeader header = QlnkRecordHeader::forCommand(0x1234, 5, 0xFFFFFFFF, 0xA1B2C3D4);
    std::vector<uint8_t> bytes(20);
    header.storeTo(bytes.data());
    EXPECT_EQ(bytes,
              (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0xE0, 0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x00, 0x00}));
    const QlnkRecordHeader parsed = QlnkRecordHeader::parse(bytes.data());
    EXPECT_EQ(parsed.payloadLength(), 0x1234);
    EXPECT_EQ(parsed.marker(), 0xE0FF);
    EXPECT_EQ(parsed.command(), 5u);
    EXPECT_EQ(parsed.argument1(), 0xFFFFFFFFu);
    EXPECT_EQ(parsed.argument2(), 0xA1B2C3D4u);
}

TEST(QlnkRecordHeader, RecordSizePadsThePayloadToWholeWords) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 20}, {1, 24},        {4, 24},
                                                   {5, 28}, {65531, 65552}, {65532, 65552}};
    for (const auto& [payload, size] : cases)
        EXPECT_EQ(QlnkRecordHeader::recordSize(payload), size) << payload;
}

TEST(QlnkRecordHeader, MarkedNeedsTheMarkerWithinTheLength) {
    const uint8_t record[4] = {0, 0, 0xFF, 0xE0};
    const uint8_t call[4] = {0, 0, 0x02, 0x01};
    EXPECT_TRUE(QlnkRecordHeader::marked(record, 4));
    EXPECT_FALSE(QlnkRecordHeader::marked(record, 3));
    EXPECT_FALSE(QlnkRecordHeader::marked(call, 4));
}

}  // namespace
