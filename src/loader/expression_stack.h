// The relocation expression stack: relocation entries of types 0x4000 to 0x4016 form small postfix
// programs that push operands, combine them in 128-bit arithmetic and store the result into a bit
// field. The stack is process-wide and kept between sections and modules, as the tool chain's
// programs expect. An internal error (a malformed program) is reported through the load's session
// (standard error, counted); the stack is then emptied and the operation answers false (or
// step_status::abandoned), and the caller abandons the load. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/coff_records.h"
#include "loader/field_access.h"
#include "loader/int128.h"
#include "loader/load_session.h"
#include "loader/relocation_types.h"

namespace ZK_CORE::DTC {

constexpr uint16_t kExprAdd = 0x4000;
constexpr uint16_t kExprSubtract = 0x4001;
constexpr uint16_t kExprNegate = 0x4002;
constexpr uint16_t kExprMultiply = 0x4003;
constexpr uint16_t kExprDivide = 0x4004;
constexpr uint16_t kExprRemainder = 0x4005;
constexpr uint16_t kExprShiftRight = 0x4006;
constexpr uint16_t kExprShiftRightAlso = 0x4007;
constexpr uint16_t kExprShiftLeft = 0x4008;
constexpr uint16_t kExprAnd = 0x4009;
constexpr uint16_t kExprOr = 0x400A;
constexpr uint16_t kExprXor = 0x400B;
constexpr uint16_t kExprNot = 0x400C;
constexpr uint16_t kExprPushField = 0x400D;
constexpr uint16_t kExprPushSignedField = 0x400E;
constexpr uint16_t kExprStoreUnsigned = 0x400F;
constexpr uint16_t kExprStoreSigned = 0x4010;
constexpr uint16_t kExprPushSymbol = 0x4011;
constexpr uint16_t kExprPushSigned = 0x4012;
constexpr uint16_t kExprPushUnsigned = 0x4013;
constexpr uint16_t kExprPushSectionOffset = 0x4014;
constexpr uint16_t kExprDuplicate = 0x4015;
constexpr uint16_t kExprStore = 0x4016;

inline bool isExpressionOperator(uint16_t type) { return type >= 0x4000 && type <= 0x400C; }
inline bool isExpressionPush(uint16_t type) { return type >= 0x4011 && type <= 0x4015; }
inline bool isExpressionFieldEntry(uint16_t type) {
    return (type >= 0x400D && type <= 0x4010) || type == 0x4016;
}
// The geometry that push-field and store entries carry in their symbol index field.
field_geometry expressionGeometry(int32_t symbolIndex);

// The result of operator `type` (0x4000-0x400C) on a and b (b unused by 0x4002 and 0x400C).
// Shift counts are b converted to 32 bits and taken as signed; a negative count shifts the other
// way, and a result whose width would pass 128 bits is 0.
int128 evaluateExpressionOperator(uint16_t type, const int128& a, const int128& b);

// Looks a relocation's symbol up by its index in the file's symbol table; null when unknown.
class symbol_lookup {
  public:
    virtual ~symbol_lookup() = default;
    virtual const relocation_symbol* lookupSymbolByIndex(int32_t index) = 0;
};

class expression_stack {
  public:
    // Types 0x4011-0x4015. A missing symbol of 0x4011 is reported, the entry's index becomes -1
    // and the section's load address is pushed instead: the answer is then failed.
    step_status pushOperand(coff::relocation_entry& entry, const std::string& sectionName,
                            uint32_t sectionLoadAddress, symbol_lookup& symbols,
                            load_session& session);
    // Types 0x400D (zero-extended) and 0x400E (sign-extended): the field at `position`.
    bool pushField(const uint8_t* position, const coff::relocation_entry& entry,
                   coff::byte_order order);
    // Types 0x4000-0x400C.
    bool applyOperator(const coff::relocation_entry& entry, load_session& session);
    // Types 0x400F, 0x4010, 0x4016: pops the top into the field; `truncated` tells whether the
    // store was refused as truncating (the value is stored all the same).
    bool storeField(uint8_t* position, const coff::relocation_entry& entry, coff::byte_order order,
                    bool& truncated, load_session& session);

    bool empty() const { return values_.empty(); }
    size_t depth() const { return values_.size(); }
    const int128& top() const { return values_.back(); }
    void clear() { values_.clear(); }

  private:
    bool internalError(load_session& session, const char* message);

    std::vector<int128> values_;
};

// The process-wide stack.
expression_stack& relocationExpressionStack();

}  // namespace ZK_CORE::DTC
