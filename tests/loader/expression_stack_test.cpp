// The relocation expression stack's 128-bit arithmetic against the compiler's 128-bit integers on
// generated operands (a test-only extension that 32-bit targets lack; the tests that need no
// oracle are in expression_program_test.cpp).
#include "loader/expression_stack.h"

#include <random>

#include <gtest/gtest.h>

#include "loader/loader_report.h"
#include "loader_fixture.h"

using k2::int128;
using k2test::coff_builder;

namespace {

// The oracle: the compiler's own 128-bit integers (a test-only extension).
using i128 = __int128;
using u128 = unsigned __int128;

// All 128 bits set, shifted right once as an unsigned value, gives 2^127 - 1.
const i128 kLargest = i128(~u128(0) >> 1);
// Built from kLargest because 2^127 itself does not fit the signed type and could not be negated.
const i128 kSmallest = -kLargest - 1;

// Splits the value into two 64-bit halves. The cast to unsigned makes the shift bring in zeros;
// for -1 both halves are all ones.
int128 toStack(i128 v) { return int128{uint64_t(u128(v) >> 64), uint64_t(u128(v))}; }
// The shift binds tighter than the bitwise or, so the high half moves up first and the low half
// then fills the cleared bits.
i128 fromStack(const int128& v) { return i128(u128(v.high) << 64 | v.low); }

// The number of bits a value needs. Positive values are counted without a sign bit, negative ones
// with it: 127 needs 7, 128 and -128 need 8, -129 needs 9. Zero and -1 count as 1. The store rules
// depend on this asymmetry.
unsigned oracleWidth(i128 v) {
    if (v == 0 || v == -1) return 1;
    if (v > 0) {
        unsigned w = 0;
        for (u128 u = u128(v); u; u >>= 1) ++w;
        return w;
    }
    for (unsigned w = 1; w <= 128; ++w) {
        // At width 128 the bound would be the negation of 2^127, which overflows, so the smallest
        // value is used directly.
        const i128 low = w == 128 ? kSmallest : -(i128(1) << (w - 1));
        if (v >= low) return w;
    }
    return 128;
}

// Values of up to 32 bits keep their bit pattern, so -1 becomes 0xFFFFFFFF. Wider ones saturate by
// sign: 2^32 needs 33 bits and becomes 0xFFFFFFFF, and -2^32 becomes 0x80000000.
uint32_t oracleTo32(i128 v) {
    if (oracleWidth(v) <= 32) return uint32_t(u128(v));
    return v < 0 ? 0x80000000u : 0xFFFFFFFFu;
}

// C++ leaves shifts by 128 or more undefined, so both helpers handle those counts themselves. They
// expect a count that is not negative; the caller chooses the direction.
i128 shiftLeft(i128 a, int64_t n) { return n >= 128 ? 0 : i128(u128(a) << n); }
// An arithmetic shift: a negative value fills with ones, so a count of 128 or more ends at -1
// instead of 0.
i128 shiftRight(i128 a, int64_t n) { return n >= 128 ? (a < 0 ? -1 : 0) : a >> n; }

i128 oracle(uint16_t type, i128 a, i128 b) {
    const u128 ua = u128(a), ub = u128(b);
    // The count is the saturated 32-bit form of b read as signed, so both 0xFFFFFFFF and any
    // larger positive b mean -1. It is held in 64 bits so that -count is also defined for the
    // smallest 32-bit value.
    const int64_t count = int32_t(oracleTo32(b));
    // Width plus count may reach 128 but not exceed it. The rule covers both shift directions:
    // kLargest is 127 bits wide, so even a right shift by 2 gives 0.
    const bool tooWide = int64_t(oracleWidth(a)) + count > 128;
    switch (type) {
        case k2::kExprAdd:
            // Sums, differences and negation are computed unsigned because they must wrap modulo
            // 2^128, while signed overflow is undefined.
            return i128(ua + ub);
        case k2::kExprSubtract:
            return i128(ua - ub);
        case k2::kExprNegate:
            return i128(u128(0) - ua);
        case k2::kExprMultiply: {
            const u128 ma = a < 0 ? u128(0) - ua : ua;
            const u128 mb = b < 0 ? u128(0) - ub : ub;
            const bool same = (a < 0) == (b < 0);
            // The division tests for overflow without performing it: ma * mb exceeds 128 bits
            // exactly when mb is greater than the largest value divided by ma. The check for zero
            // has to come first. An overflowing product saturates towards the sign of the result.
            if (ma != 0 && mb > ~u128(0) / ma) return same ? kLargest : kSmallest;
            const u128 p = ma * mb;
            return i128(same ? p : u128(0) - p);
        }
        case k2::kExprDivide:
        case k2::kExprRemainder: {
            const bool quotient = type == k2::kExprDivide;
            // This check precedes the one for a == 0, so 0 / 0 gives kLargest and not 0.
            if (b == 0) return quotient ? (a < 0 ? kSmallest : kLargest) : 0;
            if (a == 0) return 0;
            if (a == b) return quotient ? 1 : 0;
            const u128 ma = a < 0 ? u128(0) - ua : ua;
            const u128 mb = b < 0 ? u128(0) - ub : ub;
            // Dividing magnitudes truncates towards zero. For -7 and 2 they give 3 remainder 1;
            // the quotient turns negative because the signs differ, and the remainder takes the
            // sign of a, hence -3 and -1. Unsigned magnitudes also keep kSmallest / -1 defined.
            const u128 q = ma / mb, r = ma % mb;
            if (quotient) return i128((a < 0) != (b < 0) ? u128(0) - q : q);
            return i128(a < 0 ? u128(0) - r : r);
        }
        case k2::kExprShiftRight:
        case k2::kExprShiftRightAlso:
            if (tooWide) return 0;
            // A negative count shifts the other way by its magnitude, so a right shift of 1 by -3
            // gives 8.
            return count < 0 ? shiftLeft(a, -count) : shiftRight(a, count);
        case k2::kExprShiftLeft:
            if (tooWide) return 0;
            return count < 0 ? shiftRight(a, -count) : shiftLeft(a, count);
        case k2::kExprAnd:
            return a & b;
        case k2::kExprOr:
            return a | b;
        case k2::kExprXor:
            return a ^ b;
        case k2::kExprNot:
            return ~a;
    }
    return 0;
}

// Returns 33 chosen values around the width limits, the shift counts and the 32, 64 and 128-bit
// boundaries, followed by 200 generated ones.
std::vector<i128> operands() {
    std::vector<i128> values = {0,
                                1,
                                -1,
                                2,
                                -2,
                                3,
                                -7,
                                7,
                                127,
                                128,
                                -128,
                                -129,
                                255,
                                256,
                                31,
                                32,
                                33,
                                64,
                                127 + 1,
                                129,
                                200,
                                0x7FFFFFFF,
                                i128(0x80000000u),
                                -i128(0x80000000u),
                                i128(0xFFFFFFFFu),
                                i128(1) << 64,
                                (i128(1) << 64) - 1,
                                -(i128(1) << 64),
                                i128(1) << 100,
                                kLargest,
                                kSmallest,
                                kLargest - 1,
                                kSmallest + 1};
    // The fixed seed lets a failing pair of operands turn up again on the next run.
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 200; ++i) {
        u128 v = u128(random()) << 64 | random();
        // Draws a width from 0 to 128 and masks the value to it, so that small operands occur as
        // well; unmasked values would nearly all be close to 128 bits wide. Width 128 skips the
        // mask because shifting by 128 is undefined.
        const unsigned bits = unsigned(random() % 129);
        if (bits < 128) v &= (u128(1) << bits) - 1;
        values.push_back(random() % 2 ? i128(v) : -i128(v));
    }
    return values;
}

}  // namespace

// Runs 13 operator types on all ordered pairs of 233 operands, about 700,000 evaluations. Unary
// operators get a second operand too, which must not affect their result.
TEST(ExpressionArithmetic, EveryOperatorAgreesWithThe128BitOracle) {
    const std::vector<i128> values = operands();
    for (uint16_t type = 0x4000; type <= 0x400C; ++type) {
        for (i128 a : values) {
            for (i128 b : values) {
                const i128 got =
                    fromStack(k2::evaluateExpressionOperator(type, toStack(a), toStack(b)));
                // ASSERT stops at the first mismatch instead of flooding the log. The operands are
                // printed as 64-bit halves because standard streams cannot print __int128.
                ASSERT_TRUE(got == oracle(type, a, b))
                    << std::hex << "type 0x" << type << " a " << uint64_t(u128(a) >> 64) << ":"
                    << uint64_t(a) << " b " << uint64_t(u128(b) >> 64) << ":" << uint64_t(b);
            }
        }
    }
}

TEST(ExpressionArithmetic, WidthAndConversionAgreeWithTheOracle) {
    for (i128 v : operands()) {
        EXPECT_EQ(k2::significantWidth(toStack(v)), oracleWidth(v));
        EXPECT_EQ(k2::toUint32(toStack(v)), oracleTo32(v));
    }
}
