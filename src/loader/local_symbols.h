// The local symbol array of one load: every symbol of an accepted storage class, in symbol-index
// order, with its value as read and its relocated value. Relocations find their symbols here by
// index. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "loader/coff_reader.h"
#include "loader/expression_stack.h"

namespace ZK_CORE::DTC {

struct local_symbol {
    uint32_t index = 0;
    uint32_t rawValue = 0;
    uint32_t finalValue = 0;
    int32_t section = 0;  // -1 for an undefined symbol
};

class local_symbols : public symbol_lookup {
  public:
    explicit local_symbols(const std::vector<coff::section_entry>& sections)
        : sections_(sections) {}

    // Symbols are added in increasing index order.
    void add(const local_symbol& symbol) {
        symbols_.push_back(symbol);
        lastIndex_ = -1;
    }
    void clear() {
        symbols_.clear();
        lastIndex_ = -1;
    }
    size_t size() const { return symbols_.size(); }

    // The symbol with this index, in a record valid until the next call; null when unknown.
    const relocation_symbol* lookupSymbolByIndex(int32_t index) override;

  private:
    const std::vector<coff::section_entry>& sections_;
    std::vector<local_symbol> symbols_;
    relocation_symbol found_;
    int32_t lastIndex_ = -1;  // index of found_, for runs of entries naming one symbol
};

}  // namespace ZK_CORE::DTC
