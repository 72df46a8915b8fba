// The module symbol table of one emulator connection: the global symbols of its firmware and of
// every module loaded or attached on it, and the path of every module file seen, over a keyed
// name table of 32 buckets. The table owns its entries (each with a copy of its name) and frees
// them when destroyed. A later insert of a name hides the earlier one. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "loader/module_symbol_table.h"
#include "utilities/name_table.h"

namespace ZK_CORE::DTC {

class connection_symbol_table : public module_symbol_table {
  public:
    connection_symbol_table();
    ~connection_symbol_table() override;
    connection_symbol_table(const connection_symbol_table&) = delete;
    connection_symbol_table& operator=(const connection_symbol_table&) = delete;

    bool find(const std::string& name, uint32_t& value) const override;
    // Names with a zero byte inside are stored up to it, as the table keys zero-terminated text.
    void insert(const std::string& name, uint32_t value) override;
    // How many entries the table holds.
    uint32_t size() const { return count_; }

  private:
    name_table table_;
    uint32_t count_ = 0;
};

}  // namespace ZK_CORE::DTC
