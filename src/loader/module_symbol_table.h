// The module symbol table that a load links against: global symbol names of the firmware and of
// every module loaded or attached on one emulator connection, mapped to 32-bit target addresses,
// plus the path of every module file seen (value 0). The connection's owner supplies it (over its
// keyed name table); map_symbol_table is a plain in-memory table for tools and tests. Entries are
// added, never removed; a later insert of a name hides the earlier one. Not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace ZK_CORE::DTC {

class module_symbol_table {
  public:
    virtual ~module_symbol_table() = default;
    // The newest value of `name`; false when the table has none.
    virtual bool find(const std::string& name, uint32_t& value) const = 0;
    virtual void insert(const std::string& name, uint32_t value) = 0;
};

class map_symbol_table : public module_symbol_table {
  public:
    bool find(const std::string& name, uint32_t& value) const override {
        auto it = entries_.find(name);
        if (it == entries_.end()) return false;
        value = it->second;
        return true;
    }
    void insert(const std::string& name, uint32_t value) override { entries_[name] = value; }
    // Every name with its newest value, in name order.
    const std::map<std::string, uint32_t>& entries() const { return entries_; }

  private:
    std::map<std::string, uint32_t> entries_;
};

}  // namespace ZK_CORE::DTC
