// The shared driver library: its exported C functions live in the subsystem libraries linked into
// it. This file holds the library's process attach and detach: one static object, built when the
// library is loaded into a process and destroyed when it is unloaded, runs the front end's load
// step (which wires the layers, driver/install_driver_layers.h, before any exported function can
// be called) and its unload step. The process-wide objects of the logging layer (the dummy logger,
// the shared log file connection, the logger creation lock) are static objects of their own file,
// built at the same load in that order.
#include "frontend/library_lifecycle.h"

namespace {

struct ProcessAttachment {
    ProcessAttachment() { ZK_CORE::DTC::libraryLoaded(); }
    ~ProcessAttachment() { ZK_CORE::DTC::libraryUnloading(); }
    ProcessAttachment(const ProcessAttachment&) = delete;
    ProcessAttachment& operator=(const ProcessAttachment&) = delete;
};

ProcessAttachment attachment;

}  // namespace
