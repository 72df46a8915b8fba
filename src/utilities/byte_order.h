// Loads and stores of 16- and 32-bit values in a fixed byte order, whatever the host's own: the
// RPC header and ECOM's framing words are little-endian, XDR units big-endian, COFF files either.
// Written byte by byte so that nothing depends on alignment; compilers turn each form into one
// load or store (with a byte swap where the orders differ). Header only, so that the adapter
// library and the simulator can use it without linking anything. No state.
#pragma once

#include <cstdint>

namespace ZK_CORE {

inline uint16_t loadLittle16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t loadLittle32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline uint16_t loadBig16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t loadBig32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline void storeLittle16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void storeLittle32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

inline void storeBig16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

inline void storeBig32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// The value with its four bytes in the opposite order.
constexpr uint32_t reverseBytes32(uint32_t value) {
    return value >> 24 | (value >> 8 & 0x0000FF00u) | (value << 8 & 0x00FF0000u) | value << 24;
}

}  // namespace ZK_CORE
