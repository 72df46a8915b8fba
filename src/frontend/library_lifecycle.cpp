// The driver's load and unload steps (see library_lifecycle.h).
#include "frontend/library_lifecycle.h"

#include <string>

#include "driver/install_driver_layers.h"
#include "ecom/rpcenv.h"
#include "frontend/module_directory.h"
#include "loader/relocated_copy.h"
#include "loader/work_directory.h"
#include "platform/platform.h"

namespace ZK_CORE::DTC {

// Loading wires the layers first, then finds the module's file through the address of this very
// function, so that a shared library gets its own path and not the host program's.
void libraryLoaded() {
    installDriverLayers();
    const std::string own = platform::modulePathOf(reinterpret_cast<const void*>(&libraryLoaded));
    if (!own.empty()) takeModuleFileName(own.c_str());
}

void libraryUnloading() {
    releaseQlnkLibrary();
    debugOutputNames().removeAll();
    removeWorkDirectoryIfEmpty();
}

}  // namespace ZK_CORE::DTC
