// The relocation expression stack: its 128-bit arithmetic against a 128-bit oracle on generated
// operands, the division and shift edges, the store refusal rules, and internal errors that end
// the load instead of the process.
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

const i128 kLargest = i128(~u128(0) >> 1);
const i128 kSmallest = -kLargest - 1;

int128 toStack(i128 v) { return int128{uint64_t(u128(v) >> 64), uint64_t(u128(v))}; }
i128 fromStack(const int128& v) { return i128(u128(v.high) << 64 | v.low); }

unsigned oracleWidth(i128 v) {
    if (v == 0 || v == -1) return 1;
    if (v > 0) {
        unsigned w = 0;
        for (u128 u = u128(v); u; u >>= 1) ++w;
        return w;
    }
    for (unsigned w = 1; w <= 128; ++w) {
        const i128 low = w == 128 ? kSmallest : -(i128(1) << (w - 1));
        if (v >= low) return w;
    }
    return 128;
}

uint32_t oracleTo32(i128 v) {
    if (oracleWidth(v) <= 32) return uint32_t(u128(v));
    return v < 0 ? 0x80000000u : 0xFFFFFFFFu;
}

i128 shiftLeft(i128 a, int64_t n) { return n >= 128 ? 0 : i128(u128(a) << n); }
i128 shiftRight(i128 a, int64_t n) { return n >= 128 ? (a < 0 ? -1 : 0) : a >> n; }

i128 oracle(uint16_t type, i128 a, i128 b) {
    const u128 ua = u128(a), ub = u128(b);
    const int64_t count = int32_t(oracleTo32(b));
    const bool tooWide = int64_t(oracleWidth(a)) + count > 128;
    switch (type) {
        case k2::kExprAdd:
            return i128(ua + ub);
        case k2::kExprSubtract:
            return i128(ua - ub);
        case k2::kExprNegate:
            return i128(u128(0) - ua);
        case k2::kExprMultiply: {
            const u128 ma = a < 0 ? u128(0) - ua : ua;
            const u128 mb = b < 0 ? u128(0) - ub : ub;
            const bool same = (a < 0) == (b < 0);
            if (ma != 0 && mb > ~u128(0) / ma) return same ? kLargest : kSmallest;
            const u128 p = ma * mb;
            return i128(same ? p : u128(0) - p);
        }
        case k2::kExprDivide:
        case k2::kExprRemainder: {
            const bool quotient = type == k2::kExprDivide;
            if (b == 0) return quotient ? (a < 0 ? kSmallest : kLargest) : 0;
            if (a == 0) return 0;
            if (a == b) return quotient ? 1 : 0;
            const u128 ma = a < 0 ? u128(0) - ua : ua;
            const u128 mb = b < 0 ? u128(0) - ub : ub;
            const u128 q = ma / mb, r = ma % mb;
            if (quotient) return i128((a < 0) != (b < 0) ? u128(0) - q : q);
            return i128(a < 0 ? u128(0) - r : r);
        }
        case k2::kExprShiftRight:
        case k2::kExprShiftRightAlso:
            if (tooWide) return 0;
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
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 200; ++i) {
        u128 v = u128(random()) << 64 | random();
        const unsigned bits = unsigned(random() % 129);
        if (bits < 128) v &= (u128(1) << bits) - 1;
        values.push_back(random() % 2 ? i128(v) : -i128(v));
    }
    return values;
}

}  // namespace

TEST(ExpressionArithmetic, EveryOperatorAgreesWithThe128BitOracle) {
    const std::vector<i128> values = operands();
    for (uint16_t type = 0x4000; type <= 0x400C; ++type) {
        for (i128 a : values) {
            for (i128 b : values) {
                const i128 got =
                    fromStack(k2::evaluateExpressionOperator(type, toStack(a), toStack(b)));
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

TEST(ExpressionArithmetic, DivisionAndShiftEdges) {
    auto eval = [](uint16_t type, i128 a, i128 b) {
        return fromStack(k2::evaluateExpressionOperator(type, toStack(a), toStack(b)));
    };
    EXPECT_TRUE(eval(k2::kExprDivide, -7, 2) == -3);
    EXPECT_TRUE(eval(k2::kExprRemainder, -7, 2) == -1);
    EXPECT_TRUE(eval(k2::kExprDivide, 5, 0) == kLargest);
    EXPECT_TRUE(eval(k2::kExprDivide, 0, 0) == kLargest);
    EXPECT_TRUE(eval(k2::kExprDivide, -5, 0) == kSmallest);
    EXPECT_TRUE(eval(k2::kExprRemainder, -5, 0) == 0);
    EXPECT_TRUE(eval(k2::kExprDivide, 3, 7) == 0);
    EXPECT_TRUE(eval(k2::kExprRemainder, -3, 7) == -3);
    EXPECT_TRUE(eval(k2::kExprDivide, kSmallest, kSmallest) == 1);
    EXPECT_TRUE(eval(k2::kExprShiftLeft, 1, 127) == kSmallest);
    EXPECT_TRUE(eval(k2::kExprShiftLeft, 1, 128) == 0);
    EXPECT_TRUE(eval(k2::kExprShiftLeft, 0x10, -4) == 1);
    EXPECT_TRUE(eval(k2::kExprShiftRight, -16, 2) == -4);
    EXPECT_TRUE(eval(k2::kExprShiftRight, 1, -3) == 8);
    EXPECT_TRUE(eval(k2::kExprMultiply, i128(1) << 64, i128(1) << 64) == kLargest);
    EXPECT_TRUE(eval(k2::kExprMultiply, -(i128(1) << 64), i128(1) << 64) == kSmallest);
}

namespace {

// A section of one 32-bit word whose relocation entries are an expression program.
struct program {
    struct step {
        uint16_t type;
        int32_t operand;
    };
    std::vector<step> steps;
};

int32_t geometry(unsigned offset, unsigned width, unsigned container) {
    return int32_t(offset | width << 8 | container << 16);
}

}  // namespace

class ExpressionProgramTest : public LoaderTest {
  protected:
    // Runs the program on a word of `initial` at section offset 0 of an absolute module.
    uint32_t run(const std::vector<program::step>& steps, uint32_t initial = 0) {
        coff_builder b(2);
        b.absolute();
        int text = b.section(".text", k2test::kText, k2test::le32({initial}), 0x100);
        for (const auto& s : steps) b.relocation(text, 0x100, s.operand, s.type);
        k2::memory_target fresh;
        errors = loadBytes(b.bytes(), &fresh, symbols);
        return fresh.word(0x100);
    }
    unsigned errors = 0;
};

TEST_F(ExpressionProgramTest, SubtractAndStoreIntoAnEightBitField) {
    EXPECT_EQ(run({{k2::kExprPushUnsigned, 5},
                   {k2::kExprPushUnsigned, 3},
                   {k2::kExprSubtract, 0},
                   {k2::kExprStore, geometry(0, 8, 32)}},
                  0xAABBCC00),
              0xAABBCC02u);
    EXPECT_EQ(errors, 0u) << allMessages();
    EXPECT_TRUE(k2::relocationExpressionStack().empty());
}

TEST_F(ExpressionProgramTest, PushedFieldsAndOperandsCombine) {
    // (field bits 8..15 sign-extended) * -2 + 0x1000, stored in bits 16..31.
    EXPECT_EQ(run({{k2::kExprPushSignedField, geometry(8, 8, 32)},
                   {k2::kExprPushSigned, -2},
                   {k2::kExprMultiply, 0},
                   {k2::kExprPushSectionOffset, 0x1000},
                   {k2::kExprAdd, 0},
                   {k2::kExprDuplicate, 0},
                   {k2::kExprXor, 0},
                   {k2::kExprPushUnsigned, 0x1004},
                   {k2::kExprOr, 0},
                   {k2::kExprStoreUnsigned, geometry(16, 16, 32)}},
                  0x0000FF00),
              0x1004FF00u);
    EXPECT_EQ(errors, 0u) << allMessages();
}

struct store_case {
    const char* what;
    uint16_t store;
    std::vector<program::step> push;
    unsigned width;
    uint32_t stored;
    bool refused;
};

TEST_F(ExpressionProgramTest, StoreRefusalRules) {
    const store_case cases[] = {
        {"signed 128 into 8 bits needs a sign bit",
         k2::kExprStoreSigned,
         {{k2::kExprPushUnsigned, 128}},
         8,
         0x80,
         true},
        {"signed -128 into 8 bits",
         k2::kExprStoreSigned,
         {{k2::kExprPushSigned, -128}},
         8,
         0x80,
         false},
        {"unsigned -1 into 32 bits",
         k2::kExprStoreUnsigned,
         {{k2::kExprPushSigned, -1}},
         32,
         0xFFFFFFFF,
         true},
        {"unsigned 255 into 8 bits",
         k2::kExprStoreUnsigned,
         {{k2::kExprPushUnsigned, 255}},
         8,
         0xFF,
         false},
        {"plain store checks only the width",
         k2::kExprStore,
         {{k2::kExprPushSigned, -1}},
         8,
         0xFF,
         false},
        {"plain 256 into 8 bits", k2::kExprStore, {{k2::kExprPushUnsigned, 256}}, 8, 0x00, true},
        {"division by zero into 32 bits",
         k2::kExprStore,
         {{k2::kExprPushUnsigned, 9}, {k2::kExprPushUnsigned, 0}, {k2::kExprDivide, 0}},
         32,
         0xFFFFFFFF,
         true},
    };
    for (const store_case& c : cases) {
        std::vector<program::step> steps = c.push;
        steps.push_back({c.store, geometry(0, c.width, 32)});
        const uint32_t mask = c.width == 32 ? ~0u : (1u << c.width) - 1;
        EXPECT_EQ(run(steps) & mask, c.stored) << c.what;
        EXPECT_EQ(errors, c.refused ? 1u : 0u) << c.what;
        if (c.refused) {
            EXPECT_EQ(allMessages(),
                      "relocation value truncated at 0x100 in section .text, file input|")
                << c.what;
        }
    }
}

TEST_F(ExpressionProgramTest, InternalErrorsEndTheLoadNotTheProcess) {
    const std::pair<std::vector<program::step>, const char*> cases[] = {
        {{{k2::kExprNegate, 0}}, ">>> Internal error: No value on relocation stack!\n"},
        {{{k2::kExprPushUnsigned, 1}, {k2::kExprAdd, 0}},
         ">>> Internal error: Lack values on relocation stack!\n"},
        {{{k2::kExprStore, geometry(0, 8, 32)}},
         ">>> Internal error: No value on relocation stack!\n"},
        {{{k2::kExprDuplicate, 0}}, ">>> Internal error: No value on relocation stack!\n"},
    };
    for (const auto& [steps, message] : cases) {
        testing::internal::CaptureStderr();
        run(steps, 0x12345678);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, 1u) << message;
        EXPECT_EQ(allMessages(), std::string(message) + "|");
        EXPECT_EQ(printed, message);
        EXPECT_TRUE(k2::relocationExpressionStack().empty()) << "left for the next load";
    }
    // The next load starts with an empty stack and succeeds.
    EXPECT_EQ(run({{k2::kExprPushUnsigned, 7}, {k2::kExprStore, geometry(0, 8, 32)}}), 7u);
    EXPECT_EQ(errors, 0u);
}

TEST_F(ExpressionProgramTest, MissingSymbolPushesTheSectionLoadAddress) {
    EXPECT_EQ(run({{k2::kExprPushSymbol, 9}, {k2::kExprStore, geometry(0, 32, 32)}}), 0x100u);
    EXPECT_EQ(allMessages(), "relocation symbol not found: index 9, section .text|");
}

TEST(ExpressionStack, WrongEntriesAreInternalErrors) {
    testing::internal::CaptureStderr();
    k2::expression_stack& stack = k2::relocationExpressionStack();
    k2::coff::relocation_entry entry;
    entry.type = 0x4016;
    struct none : k2::symbol_lookup {
        const k2::relocation_symbol* lookupSymbolByIndex(int32_t) override { return nullptr; }
    } symbols;
    k2::load_session session;
    EXPECT_EQ(stack.pushOperand(entry, ".text", 0, symbols, session), k2::step_status::abandoned);
    entry.type = 0x400D;
    EXPECT_FALSE(stack.applyOperator(entry, session));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              ">>> Internal error: illegal reloc expr push instruction\n"
              ">>> Internal error: unrecognized reloc expr operator!\n");
    EXPECT_EQ(session.errorCount(), 2u) << "each counts in the session it was reported in";
}
