// Fuzz target: the bytes are written to a module file and loaded into a fresh in-memory target,
// linked against a small firmware symbol table. Any crash, sanitizer report, endless loop or
// unbounded growth is a finding; loader errors are the expected outcome.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "loader/expression_stack.h"
#include "loader/loader_report.h"
#include "loader/memory_target.h"
#include "loader/module_loader.h"
#include "platform/platform.h"

namespace k2 = ZK_CORE::DTC;

namespace {

const std::string& modulePath() {
    static const std::string path = ZK_CORE::platform::temporaryDirectory() + "k2_loader_fuzz_" +
                                    std::to_string(ZK_CORE::platform::processId()) + ".out";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (k2::setLoaderConsoleOutput(false), true);
    (void)quiet;
    std::FILE* file = std::fopen(modulePath().c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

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
    k2::loadModule(modulePath().c_str(), &target, symbols);
    // An unbalanced program leaves values behind on purpose; the fuzzer must not pile them up.
    k2::relocationExpressionStack().clear();
    if (size % 3 == 0) k2::attachModule(modulePath().c_str(), target, symbols);
    return 0;
}
