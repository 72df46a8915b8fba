// Fuzz target: the bytes are loaded as a module from memory into a fresh in-memory target,
// linked against a small firmware symbol table. Any crash, sanitizer report, endless loop or
// unbounded growth is a finding; loader errors are the expected outcome.
#include <cstddef>
#include <cstdint>

#include "loader/expression_stack.h"
#include "loader/loader_report.h"
#include "loader/memory_target.h"
#include "loader/module_loader.h"

namespace k2 = ZK_CORE::DTC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (k2::setLoaderConsoleOutput(false), true);
    (void)quiet;
    const k2::module_bytes module{"fuzz.out", data, size};
    k2::map_symbol_table symbols;
    symbols.insert("__DLModules", 0x8000);
    symbols.insert("_printf", 0x1234);
    symbols.insert("_malloc", 0x2000);
    k2::memory_target target;
    // Lists of up to two records, so that reading and appending are both reached.
    const uint8_t head[8] = {0x00, 0x90, 0, 0, 24, 0, 0, 0};
    const uint8_t record[24] = {0, 0, 0, 0,    0, 0, 1, 0,    121, 0, 1, 0,
                                0, 0, 0, 0x5F, 0, 0, 0, 0x10, 0,   0, 0, 0x10};
    if (size % 2) {
        target.write(head, 0x8000, 8);
        target.write(record, 0x9000, 24);
    }
    k2::loadModule(module, &target, symbols);
    // An unbalanced program leaves values behind on purpose; the fuzzer must not pile them up.
    k2::relocationExpressionStack().clear();
    if (size % 3 == 0) k2::attachModule(module, target, symbols);
    return 0;
}
