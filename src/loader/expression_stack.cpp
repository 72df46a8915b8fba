// The relocation expression stack (see expression_stack.h).
#include "loader/expression_stack.h"

#include "loader/loader_report.h"

namespace ZK_CORE::DTC {
namespace {

// The width test runs before the shift because shiftLeft drops high bits silently. 1 has width 1,
// so a count of 127 gives 2^127, while 128 makes 129 and answers 0. A negative count lowers the
// sum, passes the test and becomes an arithmetic right shift.
int128 shiftLeftBy(const int128& a, int64_t count) {
    if (int64_t(significantWidth(a)) + count > 128) return int128{};
    if (count < 0) return shiftRightArithmetic(a, uint64_t(-count));
    return shiftLeft(a, uint64_t(count));
}

int128 shiftRightBy(const int128& a, int64_t count) {
    if (int64_t(significantWidth(a)) + count > 128) return int128{};
    if (count < 0) return shiftLeft(a, uint64_t(-count));
    return shiftRightArithmetic(a, uint64_t(count));
}

}  // namespace

int128 evaluateExpressionOperator(uint16_t type, const int128& a, const int128& b) {
    int128 quotient, remainder;
    // Widening to 64 bits keeps -count representable in the shift helpers even for the most
    // negative 32-bit count. An operand b of -3 becomes 0xFFFFFFFD and then -3 again.
    const int64_t count = static_cast<int32_t>(toUint32(b));
    switch (type) {
        case kExprAdd:
            return add(a, b);
        case kExprSubtract:
            return subtract(a, b);
        case kExprMultiply:
            return multiply(a, b);
        // divide answers a zero divisor with fixed values, so neither this case nor the remainder
        // needs a test of b.
        case kExprDivide:
            divide(a, b, quotient, remainder);
            return quotient;
        case kExprRemainder:
            divide(a, b, quotient, remainder);
            return remainder;
        case kExprShiftRight:
        case kExprShiftRightAlso:
            return shiftRightBy(a, count);
        case kExprShiftLeft:
            return shiftLeftBy(a, count);
        case kExprAnd:
            return bitAnd(a, b);
        case kExprOr:
            return bitOr(a, b);
        case kExprXor:
            return bitXor(a, b);
        case kExprNegate:
            return negate(a);
        case kExprNot:
            return bitNot(a);
        default:
            return int128{};
    }
}

// Unpacks offset, width and container from the three low bytes and ignores the top one: 0x00201008
// gives offset 8, width 16, container 32. Nothing is validated here, and pushField and storeField
// use the result as it is, so the geometry must have been checked before they run.
field_geometry expressionGeometry(int32_t symbolIndex) {
    const uint32_t bytes = static_cast<uint32_t>(symbolIndex);
    field_geometry g;
    g.offset = bytes & 0xFF;
    g.width = (bytes >> 8) & 0xFF;
    g.container = (bytes >> 16) & 0xFF;
    return g;
}

bool expression_stack::internalError(load_session& session, const char* message) {
    session.reportInternal(message);
    values_.clear();
    return false;
}

step_status expression_stack::pushOperand(coff::relocation_entry& entry,
                                          const std::string& sectionName,
                                          uint32_t sectionLoadAddress, symbol_lookup& symbols,
                                          load_session& session) {
    const uint32_t field = static_cast<uint32_t>(entry.symbolIndex);
    step_status status = step_status::ok;
    int128 value;
    switch (entry.type) {
        case kExprPushSymbol: {
            const relocation_symbol* symbol = nullptr;
            if (entry.symbolIndex != -1) {
                symbol = symbols.lookupSymbolByIndex(entry.symbolIndex);
                if (!symbol) {
                    session.reportRelocation(
                        loaderFormat("relocation symbol not found: index %ld, section %s",
                                     long(entry.symbolIndex), sectionName.c_str()));
                    entry.symbolIndex = -1;
                    status = step_status::failed;
                }
            }
            value = int128::fromUnsigned(symbol ? symbol->finalValue : sectionLoadAddress);
            break;
        }
        case kExprPushSigned:
            value = int128::fromSigned(entry.symbolIndex);
            break;
        case kExprPushUnsigned:
            value = int128::fromUnsigned(field);
            break;
        case kExprPushSectionOffset:
            value = int128::fromUnsigned(uint64_t(field) + sectionLoadAddress);
            break;
        case kExprDuplicate:
            // A duplicate of nothing is a malformed program like any other stack underflow.
            if (values_.empty()) {
                internalError(session, ">>> Internal error: No value on relocation stack!\n");
                return step_status::abandoned;
            }
            value = values_.back();
            break;
        default:
            internalError(session, ">>> Internal error: illegal reloc expr push instruction\n");
            return step_status::abandoned;
    }
    values_.push_back(value);
    return status;
}

bool expression_stack::pushField(const uint8_t* position, const coff::relocation_entry& entry,
                                 coff::byte_order order) {
    const field_geometry g = expressionGeometry(entry.symbolIndex);
    const uint64_t field = extractField(position, g, order);
    values_.push_back(entry.type == kExprPushSignedField
                          ? int128::fromSigned(signExtend(field, g.width))
                          : int128::fromUnsigned(field));
    return true;
}

bool expression_stack::applyOperator(const coff::relocation_entry& entry, load_session& session) {
    if (!isExpressionOperator(entry.type))
        return internalError(session, ">>> Internal error: unrecognized reloc expr operator!\n");
    if (entry.type == kExprNegate || entry.type == kExprNot) {
        if (values_.empty())
            return internalError(session, ">>> Internal error: No value on relocation stack!\n");
        values_.back() = evaluateExpressionOperator(entry.type, values_.back(), int128{});
        return true;
    }
    if (values_.size() < 2)
        return internalError(session, ">>> Internal error: Lack values on relocation stack!\n");
    const int128 b = values_.back();
    values_.pop_back();
    values_.back() = evaluateExpressionOperator(entry.type, values_.back(), b);
    return true;
}

bool expression_stack::storeField(uint8_t* position, const coff::relocation_entry& entry,
                                  coff::byte_order order, bool& truncated, load_session& session) {
    truncated = false;
    if (values_.empty())
        return internalError(session, ">>> Internal error: No value on relocation stack!\n");
    const int128 v = values_.back();
    values_.pop_back();
    const field_geometry g = expressionGeometry(entry.symbolIndex);
    const unsigned width = significantWidth(v);
    truncated = width > g.width;
    if (entry.type == kExprStoreSigned && !v.negative() && width == g.width) truncated = true;
    if (entry.type == kExprStoreUnsigned && v.negative()) truncated = true;
    insertField(position, g, order, toUint32(v));
    return true;
}

expression_stack& relocationExpressionStack() {
    static expression_stack stack;
    return stack;
}

}  // namespace ZK_CORE::DTC
