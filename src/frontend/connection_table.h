// The process-wide connection table: one entry per emulator name opened with EMU_connect_named,
// over a keyed name table of 16 buckets set up on first use and never torn down. An entry holds
// the ECOM connection of its name, the connection's module symbol table and the count of open
// records; it is made on the first open of its name and released with its last reference.
// Unlocked: the connect functions run one at a time.
#pragma once

#include <cstdint>

#include "ecom/rpcenv_handle.h"
#include "frontend/connection_info.h"
#include "frontend/connection_symbol_table.h"
#include "utilities/name_table.h"

namespace ZK_CORE::DTC {

struct ConnectionEntry {
    name_table_entry header;  // key: the entry's own copy of the emulator name, tag 0
    RpcenvHandle* connection = nullptr;
    connection_symbol_table* symbols = nullptr;  // made by the firmware load
    int32_t count = 0;
    ConnectionInfo* info = nullptr;  // what the latest open found, for connectionInfo
};

// The entry of `emuname`, made (with no connection and count 0) when there is none; null when
// memory for it runs out.
ConnectionEntry* findOrAddConnection(const char* emuname);
// The entry whose connection is `connection`; null when none.
ConnectionEntry* connectionEntryOf(const RpcenvHandle* connection);
// Drops one reference to `connection`; the last closes the connection and releases its entry.
// Answers 0 when no entry holds it, 2 when it is still shared, 3 when it was closed.
uint32_t releaseConnection(RpcenvHandle* connection);

// The module symbol table of the entry whose connection is `connection`; null when none.
module_symbol_table* connectionSymbolTable(RpcenvHandle* connection);

}  // namespace ZK_CORE::DTC
