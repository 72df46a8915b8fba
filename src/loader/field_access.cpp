// Field extraction and insertion (see field_access.h).
#include "loader/field_access.h"

namespace ZK_CORE::DTC {
namespace {

uint64_t fieldMask(unsigned width) {
    // A 64-bit shift by 64 is undefined, hence the separate answer for full width. Width 8 gives
    // 0xFF.
    return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

uint64_t loadContainer(const uint8_t* p, unsigned bytes, coff::byte_order order) {
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        // Bytes are taken most significant first: 0x12 0x34 loads as 0x1234 in big order and
        // 0x3412 in little order.
        unsigned index = order == coff::byte_order::big ? i : bytes - 1 - i;
        value = value << 8 | p[index];
    }
    return value;
}

void storeContainer(uint8_t* p, unsigned bytes, coff::byte_order order, uint64_t value) {
    for (unsigned i = 0; i < bytes; ++i) {
        unsigned index = order == coff::byte_order::little ? i : bytes - 1 - i;
        p[index] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

bool geometryValid(const field_geometry& g) {
    return g.width != 0 && g.container != 0 && g.container <= 64 && g.container % 8 == 0 &&
           g.offset + g.width <= g.container;
}

uint64_t extractField(const uint8_t* position, const field_geometry& g, coff::byte_order order) {
    const uint64_t container = loadContainer(position, g.container / 8, order);
    return (container >> g.offset) & fieldMask(g.width);
}

void insertField(uint8_t* position, const field_geometry& g, coff::byte_order order,
                 uint64_t value) {
    const unsigned bytes = g.container / 8;
    // Keeps the neighbouring bits and drops excess value bits: putting 0x1EE into 0xAABBCCDD at
    // offset 8, width 8 uses mask 0xFF00 and stores 0xAABBEEDD.
    const uint64_t mask = fieldMask(g.width) << g.offset;
    uint64_t container = loadContainer(position, bytes, order);
    container = (container & ~mask) | ((value << g.offset) & mask);
    storeContainer(position, bytes, order, container);
}

int64_t signExtend(uint64_t value, unsigned width) {
    if (width >= 64) return static_cast<int64_t>(value);
    // Needs a width of at least 1, or the shift count is out of range.
    const uint64_t sign = uint64_t(1) << (width - 1);
    value &= (sign << 1) - 1;
    // Flipping the sign bit and subtracting it extends without a branch: for width 8, 0xF0 becomes
    // 0x70, then -16, while 0x70 comes back as 0x70.
    return static_cast<int64_t>((value ^ sign) - sign);
}

}  // namespace ZK_CORE::DTC
