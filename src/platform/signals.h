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
// Asks for a stop (as SIGTERM does) when the parent process `parent`, the one that started this
// one, ends, however it ends; call after installStopHandlers(). When `parent` is no longer the
// parent (it ended before the watch began) the stop is asked for at once. False when the system
// offers no way to watch it (only Linux has the parent-death signal).
bool stopWithParent(unsigned long parent);

}  // namespace ZK_CORE::platform
