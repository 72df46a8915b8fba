// 128-bit two's complement arithmetic (see int128.h).
#include "loader/int128.h"

namespace ZK_CORE::DTC {
namespace {

// Answers 0 for both 0 and 1, so significantWidth tests for zero before calling it.
unsigned highestBit(uint64_t value) {
    unsigned bit = 0;
    while (value >>= 1) ++bit;
    return bit;
}

// The smallest value negates to itself, which is still right when the result is read as unsigned
// 2^127. That is why the division compares with unsignedLess.
int128 magnitude(const int128& a) { return a.negative() ? negate(a) : a; }

bool unsignedLess(const int128& a, const int128& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}

// Unsigned long division of 128-bit magnitudes, one bit at a time.
void divideUnsigned(const int128& n, const int128& d, int128& q, int128& r) {
    q = int128{};
    r = int128{};
    for (int bit = 127; bit >= 0; --bit) {
        // Brings down the next bit of n. The remainder is below d, and d is at most 2^127, so
        // doubling it and adding one bit still fits in 128 bits.
        r = shiftLeft(r, 1);
        const uint64_t word = bit >= 64 ? n.high : n.low;
        r.low |= (word >> (bit % 64)) & 1;
        if (!unsignedLess(r, d)) {
            r = subtract(r, d);
            if (bit >= 64)
                q.high |= uint64_t(1) << (bit - 64);
            else
                q.low |= uint64_t(1) << bit;
        }
    }
}

}  // namespace

int128 int128::fromSigned(int64_t value) {
    int128 v;
    v.low = static_cast<uint64_t>(value);
    v.high = value < 0 ? ~uint64_t(0) : 0;
    return v;
}

int128 int128::fromUnsigned(uint64_t value) {
    int128 v;
    v.low = value;
    return v;
}

int128 int128::largest() { return int128{~uint64_t(0) >> 1, ~uint64_t(0)}; }

int128 int128::smallest() { return int128{uint64_t(1) << 63, 0}; }

int128 add(const int128& a, const int128& b) {
    int128 r;
    r.low = a.low + b.low;
    // An unsigned sum that wrapped is smaller than either operand, which reveals the carry out of
    // the low half.
    r.high = a.high + b.high + (r.low < a.low ? 1 : 0);
    return r;
}

int128 subtract(const int128& a, const int128& b) { return add(a, negate(b)); }

int128 negate(const int128& a) { return add(bitNot(a), int128::fromUnsigned(1)); }

int128 bitAnd(const int128& a, const int128& b) { return int128{a.high & b.high, a.low & b.low}; }

int128 bitOr(const int128& a, const int128& b) { return int128{a.high | b.high, a.low | b.low}; }

int128 bitXor(const int128& a, const int128& b) { return int128{a.high ^ b.high, a.low ^ b.low}; }

int128 bitNot(const int128& a) { return int128{~a.high, ~a.low}; }

int128 multiply(const int128& a, const int128& b) {
    const int128 ma = magnitude(a);
    const int128 mb = magnitude(b);
    // Schoolbook product over 32-bit limbs, least significant first.
    const uint32_t x[4] = {uint32_t(ma.low), uint32_t(ma.low >> 32), uint32_t(ma.high),
                           uint32_t(ma.high >> 32)};
    const uint32_t y[4] = {uint32_t(mb.low), uint32_t(mb.low >> 32), uint32_t(mb.high),
                           uint32_t(mb.high >> 32)};
    uint32_t product[8] = {};
    for (int i = 0; i < 4; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            // Cannot overflow: (2^32 - 1)^2 plus two further values of 2^32 - 1 is exactly 2^64 -
            // 1.
            uint64_t t = uint64_t(x[i]) * y[j] + product[i + j] + carry;
            product[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        // No earlier row has reached this limb, so the carry is assigned, not added.
        product[i + 4] = uint32_t(carry);
    }
    const bool sameSign = a.negative() == b.negative();
    // Any bit in the upper four limbs means that the product of the magnitudes passed 128 bits.
    if (product[4] | product[5] | product[6] | product[7])
        return sameSign ? int128::largest() : int128::smallest();
    int128 r{uint64_t(product[3]) << 32 | product[2], uint64_t(product[1]) << 32 | product[0]};
    return sameSign ? r : negate(r);
}

void divide(const int128& a, const int128& b, int128& quotient, int128& remainder) {
    // The outputs must not be the same objects as a or b, because this write comes before the
    // operands are read.
    remainder = int128{};
    // Tested before a = 0, so 0 / 0 answers the largest value with remainder 0.
    if (b.zero()) {
        quotient = a.negative() ? int128::smallest() : int128::largest();
        return;
    }
    if (a.zero()) {
        quotient = int128{};
        return;
    }
    if (a == b) {
        quotient = int128::fromUnsigned(1);
        return;
    }
    divideUnsigned(magnitude(a), magnitude(b), quotient, remainder);
    // Signs are restored so that a = quotient x b + remainder holds: -7 / 2 divides 7 by 2 into 3
    // and 1, then answers -3 and -1.
    if (a.negative() != b.negative()) quotient = negate(quotient);
    if (a.negative()) remainder = negate(remainder);
}

int128 shiftLeft(const int128& a, uint64_t count) {
    if (count >= 128) return int128{};
    // Without this case the last line would shift the low half right by 64, which is undefined.
    if (count == 0) return a;
    if (count >= 64) return int128{a.low << (count - 64), 0};
    return int128{a.high << count | a.low >> (64 - count), a.low << count};
}

int128 shiftRightArithmetic(const int128& a, uint64_t count) {
    const uint64_t fill = a.negative() ? ~uint64_t(0) : 0;
    if (count >= 128) return int128{fill, fill};
    if (count == 0) return a;
    if (count >= 64) {
        const uint64_t s = count - 64;
        // With s = 0 the fill would be shifted by 64, so a count of exactly 64 just moves the high
        // half down.
        return int128{fill, s == 0 ? a.high : (a.high >> s | fill << (64 - s))};
    }
    return int128{a.high >> count | fill << (64 - count), a.low >> count | a.high << (64 - count)};
}

unsigned significantWidth(const int128& a) {
    // Inverting a negative value turns its leading ones into zeros: -128 becomes 127, highest bit
    // 6, and bit + 2 gives width 8. -1 becomes 0 and answers 1.
    const int128 v = a.negative() ? bitNot(a) : a;
    if (v.zero()) return 1;
    const unsigned bit = v.high ? 64 + highestBit(v.high) : highestBit(v.low);
    return a.negative() ? bit + 2 : bit + 1;
}

uint32_t toUint32(const int128& a) {
    // 0xFFFFFFFF has width 32 and passes unchanged, while 2^32 has width 33 and saturates to
    // 0xFFFFFFFF.
    if (significantWidth(a) <= 32) return static_cast<uint32_t>(a.low);
    return a.negative() ? 0x80000000u : 0xFFFFFFFFu;
}

}  // namespace ZK_CORE::DTC
