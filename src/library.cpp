// The shared driver library: its exported C functions live in the subsystem libraries linked into
// it. Loading the library wires the layers (driver/install_driver_layers.h) before any exported
// function can be called; the subsystems' own process-wide objects are built at the same time
// and destroyed when the library is unloaded.
#include "driver/install_driver_layers.h"

namespace {

// The library's load step.
struct LibraryLoad {
    LibraryLoad() { ZK_CORE::DTC::installDriverLayers(); }
} libraryLoad;

}  // namespace
