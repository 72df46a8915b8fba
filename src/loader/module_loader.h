// Linking and download of one COFF module: loadModule reads a module, allocates its sections on
// the target (relocatable files), links its symbols against the module symbol table, relocates and
// downloads its sections, carries out its .cinit records, records it in the module list in target
// memory, runs its constructor tables and starts it. attachModule re-derives the symbols of a
// module that an earlier process already placed (found by time stamp) without writing anything.
// Each load reports through a session of its own (load_session.h) and answers its count; each of
// its steps answers its own status. What stays process-wide (the error log, the expression stack,
// the relocated copies' names, the record of the latest load in loader_report.h) makes loads
// share state: they must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/loader_io.h"
#include "loader/module_symbol_table.h"

namespace ZK_CORE::DTC {

// Where a load put a module, for tools that show it (a map listing).
struct load_summary {
    struct section {
        std::string name;
        uint32_t runAddress = 0;
        uint32_t loadAddress = 0;
        uint32_t size = 0;  // bytes
        uint32_t flags = 0;
    };
    std::vector<section> sections;
    bool hasEntryPoint = false;
    uint32_t entryPoint = 0;
};

// A module held in memory: its bytes and the name it goes by where a file would go by its path
// (the module symbol table's entry, the relocated copy's name, messages). The bytes are read
// where they lie and must stay unchanged while the load runs.
struct module_bytes {
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Loads the module at `path`. `io` may be null: the file is then only read for its symbols (the
// firmware image of a controller that already runs). Answers the error count: 0 on success,
// 1 when the file cannot be opened, otherwise the number of errors reported.
unsigned loadModule(const char* path, loader_io* io, module_symbol_table& symbols);
// The same, also filling `summary` with the sections' final addresses and the entry point.
unsigned loadModule(const char* path, loader_io* io, module_symbol_table& symbols,
                    load_summary& summary);
// The same for a module in memory. A null name, or null data of a nonzero size, is an open
// failure ("Open failed on file %s", result 1).
unsigned loadModule(const module_bytes& module, loader_io* io, module_symbol_table& symbols);
unsigned loadModule(const module_bytes& module, loader_io* io, module_symbol_table& symbols,
                    load_summary& summary);

// Reads no more than the file and optional headers of the module at `path` and checks them as a
// load does, reporting the same messages (counted afresh, as by a load). False when the headers
// were read and refused; true when they are accepted, and when the file cannot be opened, which
// the caller's own open of it reports. A firmware image is looked at this way before it is sent.
bool moduleHeadersAccepted(const char* path);

// Adds the symbols of a module already on the target; 0 also when `path` is known to `symbols`.
// Answers the error count like loadModule. Nothing is written to the target.
unsigned attachModule(const char* path, loader_io& io, module_symbol_table& symbols);
unsigned attachModule(const module_bytes& module, loader_io& io, module_symbol_table& symbols);

}  // namespace ZK_CORE::DTC
