// Bit fields inside the target's data: a field is named by its container (the 8- to 64-bit
// integer stored at the patch position in the target's byte order), its width and the bit offset
// of its least significant bit. Extracting answers the field right-aligned and zero-extended;
// inserting replaces exactly the field's bits. Callers check the geometry and that the container
// lies inside their buffer. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "loader/coff_format.h"

namespace ZK_CORE::DTC {

struct field_geometry {
    unsigned width = 0;      // bits; 0 marks an illegal relocation type
    unsigned offset = 0;     // bit offset of the least significant bit
    unsigned container = 0;  // bits: a multiple of 8, at most 64
};

// True for a nonzero width that fits a container of 8 to 64 bits (a multiple of 8).
bool geometryValid(const field_geometry& g);

uint64_t extractField(const uint8_t* position, const field_geometry& g, coff::byte_order order);
void insertField(uint8_t* position, const field_geometry& g, coff::byte_order order,
                 uint64_t value);

// `value` of `width` bits (1 to 64), sign-extended.
int64_t signExtend(uint64_t value, unsigned width);

}  // namespace ZK_CORE::DTC
