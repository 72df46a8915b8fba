// The relocation expression stack without the 128-bit oracle, so also on 32-bit targets: the
// division and shift edges of its hand-made 128-bit arithmetic, expression programs with their
// store refusal rules, and internal errors that end the load instead of the process.
#include <gtest/gtest.h>

#include "loader/expression_stack.h"
#include "loader/loader_report.h"
#include "loader_fixture.h"

using k2::int128;
using k2test::coff_builder;

TEST(ExpressionArithmetic, DivisionAndShiftEdges) {
    auto eval = [](uint16_t type, int64_t a, int64_t b) {
        return k2::evaluateExpressionOperator(type, int128::fromSigned(a), int128::fromSigned(b));
    };
    auto value = [](int64_t v) { return int128::fromSigned(v); };
    const int128 twoTo64{1, 0};
    EXPECT_EQ(eval(k2::kExprDivide, -7, 2), value(-3));
    EXPECT_EQ(eval(k2::kExprRemainder, -7, 2), value(-1));
    EXPECT_EQ(eval(k2::kExprDivide, 5, 0), int128::largest());
    EXPECT_EQ(eval(k2::kExprDivide, 0, 0), int128::largest());
    EXPECT_EQ(eval(k2::kExprDivide, -5, 0), int128::smallest());
    EXPECT_EQ(eval(k2::kExprRemainder, -5, 0), value(0));
    EXPECT_EQ(eval(k2::kExprDivide, 3, 7), value(0));
    EXPECT_EQ(eval(k2::kExprRemainder, -3, 7), value(-3));
    EXPECT_EQ(
        k2::evaluateExpressionOperator(k2::kExprDivide, int128::smallest(), int128::smallest()),
        value(1));
    EXPECT_EQ(eval(k2::kExprShiftLeft, 1, 127), int128::smallest());
    EXPECT_EQ(eval(k2::kExprShiftLeft, 1, 128), value(0));
    EXPECT_EQ(eval(k2::kExprShiftLeft, 0x10, -4), value(1));
    EXPECT_EQ(eval(k2::kExprShiftRight, -16, 2), value(-4));
    EXPECT_EQ(eval(k2::kExprShiftRight, 1, -3), value(8));
    EXPECT_EQ(eval(k2::kExprShiftLeft, 1, 64), twoTo64);
    EXPECT_EQ(k2::evaluateExpressionOperator(k2::kExprMultiply, twoTo64, twoTo64),
              int128::largest());
    EXPECT_EQ(k2::evaluateExpressionOperator(
                  k2::kExprMultiply,
                  k2::evaluateExpressionOperator(k2::kExprSubtract, value(0), twoTo64), twoTo64),
              int128::smallest());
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
    // The expression stack is the process's: each case finds it empty, as a new process does.
    ExpressionProgramTest() { k2::relocationExpressionStack().clear(); }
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
