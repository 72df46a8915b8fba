// Bit fields inside the target's data: a field is named by its container (the 8- to 64-bit
// integer stored at the patch position in the target's byte order), its width and the bit offset
// of its least significant bit. Extracting answers the field right-aligned and zero-extended;
// inserting replaces exactly the field's bits. Callers check the geometry and that the container
// lies inside their buffer. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "loader/coff_format.h"
#include "platform/compiler.h"

namespace ZK_CORE::DTC {

struct field_geometry {
    unsigned width = 0;      // bits; 0 marks an illegal relocation type
    unsigned offset = 0;     // bit offset of the least significant bit
    unsigned container = 0;  // bits: a multiple of 8, at most 64
};

// True for a nonzero width that fits a container of 8 to 64 bits (a multiple of 8).
inline bool geometryValid(const field_geometry& g) {
    return g.width != 0 && g.container != 0 && g.container <= 64 && g.container % 8 == 0 &&
           g.offset + g.width <= g.container;
}

namespace detail {
inline uint64_t fieldMask(unsigned width) {
    return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}
inline uint64_t loadContainer(const uint8_t* p, unsigned bytes, coff::byte_order order) {
    if (bytes == 4) return coff::load32(p, order);  // most fields sit in a 32-bit word
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned index = order == coff::byte_order::big ? i : bytes - 1 - i;
        value = value << 8 | p[index];
    }
    return value;
}
inline void storeContainer(uint8_t* p, unsigned bytes, coff::byte_order order, uint64_t value) {
    if (bytes == 4) return coff::store32(p, static_cast<uint32_t>(value), order);
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned index = order == coff::byte_order::little ? i : bytes - 1 - i;
        p[index] = static_cast<uint8_t>(value >> (8 * i));
    }
}
}  // namespace detail

// Inline, like the rest of this header: one extraction and insertion per relocation entry.
inline uint64_t extractField(const uint8_t* position, const field_geometry& g,
                             coff::byte_order order) {
    const uint64_t container = detail::loadContainer(position, g.container / 8, order);
    return (container >> g.offset) & detail::fieldMask(g.width);
}

inline void insertField(uint8_t* position, const field_geometry& g, coff::byte_order order,
                        uint64_t value) {
    const unsigned bytes = g.container / 8;
    const uint64_t mask = detail::fieldMask(g.width) << g.offset;
    uint64_t container = detail::loadContainer(position, bytes, order);
    container = (container & ~mask) | ((value << g.offset) & mask);
    detail::storeContainer(position, bytes, order, container);
}

// Adds `addend` to the field's low 32 bits and stores the sum's low `width` bits back: extraction,
// 32-bit addition and insertion with one read of the container.
K2_ALWAYS_INLINE void addToField(uint8_t* position, const field_geometry& g, coff::byte_order order,
                                 uint32_t addend) {
    if (g.container == 32 && g.width == 32 && g.offset == 0) {  // a whole word: most fields
        coff::store32(position, coff::load32(position, order) + addend, order);
        return;
    }
    const unsigned bytes = g.container / 8;
    const uint64_t mask = detail::fieldMask(g.width) << g.offset;
    uint64_t container = detail::loadContainer(position, bytes, order);
    const uint32_t sum =
        static_cast<uint32_t>((container >> g.offset) & detail::fieldMask(g.width)) + addend;
    container = (container & ~mask) | ((uint64_t(sum) << g.offset) & mask);
    detail::storeContainer(position, bytes, order, container);
}

// `value` of `width` bits (1 to 64), sign-extended.
inline int64_t signExtend(uint64_t value, unsigned width) {
    if (width >= 64) return static_cast<int64_t>(value);
    const uint64_t sign = uint64_t(1) << (width - 1);
    value &= (sign << 1) - 1;
    return static_cast<int64_t>((value ^ sign) - sign);
}

}  // namespace ZK_CORE::DTC
