// The per-process work directory of the module loader: <temporary directory>/.ZK/emulation/<pid>/,
// where the error log "dload_err.log" and the relocated symbol copies live. Each level is created
// private to the user when missing. Safe from any thread (creation is idempotent).
#pragma once

namespace ZK_CORE::DTC {

// Writes the work directory's path, ending with the path separator, to `out` (NUL-terminated)
// and creates its folders. Answers false without a message when `out` is null, `size` is too
// small, the temporary directory is unknown or a folder cannot be made (an existing one is fine).
bool makeWorkDirectory(char* out, unsigned size);

}  // namespace ZK_CORE::DTC
