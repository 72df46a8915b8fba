// Stop requests of a long-running program (the DTC simulator): SIGTERM and SIGINT set a flag
// instead of ending the process, writes to a closed peer never raise a signal, and a write beyond
// the file-size limit fails like any other failed write instead of ending the process.
// Thread-safe.
#pragma once

namespace ZK_CORE::platform {

// Installs the handlers; call once at start.
void installStopHandlers();
// True once a stop was asked for.
bool stopRequested();

}  // namespace ZK_CORE::platform
