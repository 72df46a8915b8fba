// The QLNK command record: what the host's QLNK library sends to the DTC in the payload of one
// ECOM message. Every word is in the host's byte order, least significant byte first:
//
//   bytes  field
//   0-1    payload length in bytes (the low 16 bits of the length given)
//   2-3    marker 0xE0FF, which tells a record from an RPC message
//   4-7    command (1 flow control, 5 reset; others pass through from the QLNK library)
//   8-11   first argument
//   12-15  second argument
//   16-19  zero
//   20-    payload, followed by zero bytes up to a multiple of 4
//
// The one view of those bytes for the driver's qlnk_ exports and the simulator: every field is
// read and written by name here. Header only; a value type.
#pragma once

#include <cstdint>

#include "utilities/byte_order.h"

namespace ZK_CORE::DTC {

constexpr uint32_t kQlnkRecordHeaderSize = 20;
constexpr uint16_t kQlnkRecordMarker = 0xE0FF;

struct QlnkRecordHeader {
    uint8_t bytes[kQlnkRecordHeaderSize];

    // The header of a record of `command` with its two arguments and `payloadLength` bytes.
    static QlnkRecordHeader forCommand(uint16_t payloadLength, uint32_t command, uint32_t argument1,
                                       uint32_t argument2) {
        QlnkRecordHeader header{};
        storeLittle16(header.bytes, payloadLength);
        storeLittle16(header.bytes + 2, kQlnkRecordMarker);
        storeLittle32(header.bytes + 4, command);
        storeLittle32(header.bytes + 8, argument1);
        storeLittle32(header.bytes + 12, argument2);
        storeLittle32(header.bytes + 16, 0);
        return header;
    }
    // The header in the first kQlnkRecordHeaderSize bytes at `from`.
    static QlnkRecordHeader parse(const uint8_t* from) {
        QlnkRecordHeader header;
        for (uint32_t i = 0; i < kQlnkRecordHeaderSize; ++i) header.bytes[i] = from[i];
        return header;
    }
    // True when the `length` bytes at `from` carry the record marker (they may still be shorter
    // than a whole header).
    static bool marked(const uint8_t* from, uint32_t length) {
        return length >= 4 && loadLittle16(from + 2) == kQlnkRecordMarker;
    }
    // The size of a whole record with `payloadLength` bytes: the header and the payload padded
    // to a multiple of 4.
    static uint32_t recordSize(uint32_t payloadLength) {
        return kQlnkRecordHeaderSize + ((payloadLength + 3) & ~3u);
    }
    // Writes the header into the kQlnkRecordHeaderSize bytes at `to`.
    void storeTo(uint8_t* to) const {
        for (uint32_t i = 0; i < kQlnkRecordHeaderSize; ++i) to[i] = bytes[i];
    }

    uint16_t payloadLength() const { return loadLittle16(bytes); }
    uint16_t marker() const { return loadLittle16(bytes + 2); }
    uint32_t command() const { return loadLittle32(bytes + 4); }
    uint32_t argument1() const { return loadLittle32(bytes + 8); }
    uint32_t argument2() const { return loadLittle32(bytes + 12); }
};
static_assert(sizeof(QlnkRecordHeader) == kQlnkRecordHeaderSize,
              "the QLNK record header is 20 bytes");

}  // namespace ZK_CORE::DTC
