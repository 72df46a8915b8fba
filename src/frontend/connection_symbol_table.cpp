// The connection's module symbol table (see connection_symbol_table.h).
#include "frontend/connection_symbol_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ZK_CORE::DTC {
namespace {

// Each symbol lives in one malloc block with the header first, then the value and the name's
// characters, so a header pointer converts straight back to its symbol and one free releases it
// all. Insert builds a block and links it in, find casts the header that the table hands back, and
// the destructor walks the table to free the blocks.
constexpr uint32_t kSymbolTableBits = 5;

// One symbol: the table's header and the value, followed in the same allocation by the name's
// characters.
struct symbol_entry {
    name_table_entry header;
    uint32_t value;
    char* name() { return reinterpret_cast<char*>(this + 1); }
};

uint32_t releaseEntry(name_table_entry* entry, void*) {
    std::free(entry);
    return kNameTableUnlink;
}

}  // namespace

connection_symbol_table::connection_symbol_table() { name_table_init(&table_, kSymbolTableBits); }

connection_symbol_table::~connection_symbol_table() {
    name_table_walk(&table_, releaseEntry, nullptr);
}

bool connection_symbol_table::find(const std::string& name, uint32_t& value) const {
    const auto* entry =
        reinterpret_cast<const symbol_entry*>(name_table_find(&table_, name.c_str(), 0));
    if (!entry) return false;
    value = entry->value;
    return true;
}

void connection_symbol_table::insert(const std::string& name, uint32_t value) {
    const size_t length = std::strlen(name.c_str());
    // The extra byte is for the terminating zero: a name of 3 characters takes
    // sizeof(symbol_entry) + 4 bytes.
    void* memory = std::malloc(sizeof(symbol_entry) + length + 1);
    // Thrown before anything is linked, so the table and the count stay as they were.
    if (!memory) throw std::bad_alloc();
    auto* entry = static_cast<symbol_entry*>(memory);
    entry->value = value;
    std::memcpy(entry->name(), name.c_str(), length + 1);
    name_table_insert(&table_, &entry->header, entry->name(), 0);
    // A repeated name counts again, since nothing here looks for an earlier entry.
    ++count_;
}

}  // namespace ZK_CORE::DTC
