// A 128-bit two's complement integer for the relocation expression stack, written without compiler
// extensions so that every supported compiler builds it. Arithmetic wraps modulo 2^128 except where
// a function says otherwise (multiplication saturates, division has fixed answers for its edges).
// Pure value type; any thread.
#pragma once

#include <cstdint>

namespace ZK_CORE::DTC {

struct int128 {
    uint64_t high = 0;
    uint64_t low = 0;

    static int128 fromSigned(int64_t value);
    static int128 fromUnsigned(uint64_t value);
    static int128 largest();   // 0x7F followed by fifteen 0xFF bytes
    static int128 smallest();  // 0x80 followed by fifteen zero bytes

    bool negative() const { return (high >> 63) != 0; }
    bool zero() const { return high == 0 && low == 0; }
    bool operator==(const int128& other) const { return high == other.high && low == other.low; }
    bool operator!=(const int128& other) const { return !(*this == other); }
};

int128 add(const int128& a, const int128& b);
int128 subtract(const int128& a, const int128& b);
int128 negate(const int128& a);
int128 bitAnd(const int128& a, const int128& b);
int128 bitOr(const int128& a, const int128& b);
int128 bitXor(const int128& a, const int128& b);
int128 bitNot(const int128& a);
// a x b; when the product of the magnitudes needs more than 128 bits, the largest value if a and b
// have the same sign, else the smallest value.
int128 multiply(const int128& a, const int128& b);
// Quotient (toward zero) and remainder (sign of a). b = 0: quotient smallest for a negative a,
// largest otherwise, remainder 0. a = 0: both 0. a = b: quotient 1, remainder 0.
void divide(const int128& a, const int128& b, int128& quotient, int128& remainder);
// Shifts by `count` bits (>= 0); bits shifted out are lost, a right shift copies the sign bit.
int128 shiftLeft(const int128& a, uint64_t count);
int128 shiftRightArithmetic(const int128& a, uint64_t count);

// Significant width: 1 for 0 and -1; for another non-negative value its highest set bit plus one;
// for another negative value the smallest two's complement width that holds it.
unsigned significantWidth(const int128& a);
// The low 32 bits when the width is at most 32; else 0xFFFFFFFF (non-negative) or 0x80000000.
uint32_t toUint32(const int128& a);

}  // namespace ZK_CORE::DTC
