// A loadable library that carries the loader, for the unload test: it loads one module into an
// in-memory target and answers the path of the relocated copy it wrote.
#include <string>

#include <kestrel2/export.h>

#include "loader/memory_target.h"
#include "loader/module_loader.h"
#include "loader/relocated_copy.h"

KESTREL2_EXTERN_C KESTREL2_API const char* k2_loader_plugin_load(const char* firmware,
                                                                 const char* module) {
    static std::string copy;
    ZK_CORE::DTC::map_symbol_table symbols;
    ZK_CORE::DTC::memory_target target;
    if (ZK_CORE::DTC::loadModule(firmware, nullptr, symbols) != 0) return nullptr;
    if (ZK_CORE::DTC::loadModule(module, &target, symbols) != 0) return nullptr;
    const auto& names = ZK_CORE::DTC::debugOutputNames().names();
    copy = names.empty() ? std::string() : names.back();
    return copy.c_str();
}
