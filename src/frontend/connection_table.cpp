// The connection table (see connection_table.h).
#include "frontend/connection_table.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "ecom/rpcenv.h"

namespace ZK_CORE::DTC {
namespace {

// Keeps heap-allocated entries in one process-wide table that is initialised the first time it is
// asked for. Finding by name uses the table's key, while finding or releasing by connection walks
// the entries and compares pointers, the walk's callback doing the work. A new entry has no
// connection and a count of 0 until the connect code fills them in.
constexpr uint32_t kConnectionTableBits = 4;

name_table table;
bool tableReady = false;

name_table& connectionTable() {
    if (!tableReady) {
        name_table_init(&table, kConnectionTableBits);
        tableReady = true;
    }
    return table;
}

ConnectionEntry* asEntry(name_table_entry* header) {
    return reinterpret_cast<ConnectionEntry*>(header);
}

void releaseEntry(ConnectionEntry* entry) {
    delete entry->symbols;
    delete entry->info;
    delete[] entry->header.key;
    delete entry;
}

struct Search {
    const RpcenvHandle* connection;
    ConnectionEntry* found;
};

uint32_t findByConnection(name_table_entry* header, void* argument) {
    auto* search = static_cast<Search*>(argument);
    // Answering 0 lets the walk go on to the next entry.
    if (asEntry(header)->connection != search->connection) return 0;
    search->found = asEntry(header);
    return kNameTableStop;
}

uint32_t dropReference(name_table_entry* header, void* argument) {
    ConnectionEntry* entry = asEntry(header);
    if (entry->connection != argument) return 0;
    // With two references the count goes from 2 to 1 and the entry stays; from 1 it reaches 0 and
    // the connection is closed below.
    if (--entry->count > 0) return kNameTableStop;
    // The connection pointer is read from the entry, so this comes before the entry is freed.
    RPCENV_disconnect(entry->connection);
    releaseEntry(entry);
    return kNameTableStop | kNameTableUnlink;
}

}  // namespace

static_assert(std::is_standard_layout_v<ConnectionEntry> && offsetof(ConnectionEntry, header) == 0,
              "the table's header starts the entry");

ConnectionEntry* findOrAddConnection(const char* emuname) {
    name_table& connections = connectionTable();
    if (name_table_entry* found = name_table_find(&connections, emuname, 0)) return asEntry(found);
    auto* entry = new (std::nothrow) ConnectionEntry();
    const size_t length = std::strlen(emuname);
    // Each allocation is tried only if the one before it succeeded, so a null info stands for a
    // failure of any of the three, and the cleanup can delete whatever exists because deleting
    // null does nothing.
    char* key = entry ? new (std::nothrow) char[length + 1] : nullptr;
    ConnectionInfo* info = key ? new (std::nothrow) ConnectionInfo() : nullptr;
    if (!info) {
        delete[] key;
        delete entry;
        return nullptr;
    }
    entry->info = info;
    std::memcpy(key, emuname, length + 1);
    name_table_insert(&connections, &entry->header, key, 0);
    return entry;
}

ConnectionEntry* connectionEntryOf(const RpcenvHandle* connection) {
    // Entries that are not open yet hold a null connection, so a null argument would match one of
    // them.
    if (!connection) return nullptr;
    Search search{connection, nullptr};
    name_table_walk(&connectionTable(), findByConnection, &search);
    return search.found;
}

uint32_t releaseConnection(RpcenvHandle* connection) {
    if (!connection) return 0;
    // The callback's flags are the answer: stop alone while the connection is still shared, stop
    // with unlink once it is closed.
    return name_table_walk(&connectionTable(), dropReference, connection);
}

module_symbol_table* connectionSymbolTable(RpcenvHandle* connection) {
    ConnectionEntry* entry = connectionEntryOf(connection);
    return entry ? entry->symbols : nullptr;
}

bool connectionInfo(const HandleECom* record, ConnectionInfo& info) {
    const ConnectionEntry* entry = record ? connectionEntryOf(record->connection) : nullptr;
    // An entry can exist with a count of 0, for example after a failed open, and then counts as
    // not connected.
    if (!entry || entry->count <= 0) return false;
    info = *entry->info;
    // Opens and releases change the count, so it is taken from the entry at the moment of asking.
    info.references = entry->count;
    return true;
}

}  // namespace ZK_CORE::DTC
