// The per-process work directory of the module loader: <emulation folder>/<pid>/, where the error
// log "dload_err.log" and the relocated symbol copies live. The emulation folder is <temporary
// directory>/.ZK/emulation, or this user's own fallback when that one is refused
// (platform/emulation_folder.h). Each level is created private to the user when missing, through
// the Env in place (platform/env.h). Safe from any thread (creation is idempotent).
#pragma once

#include <string>

namespace ZK_CORE::DTC {

// Writes the work directory's path, ending with the path separator, to `out` (NUL-terminated)
// and creates its folders. Answers false without a message when `out` is null, `size` is too
// small, the temporary directory is unknown or a folder cannot be made (an existing one is fine).
bool makeWorkDirectory(char* out, unsigned size);
// As makeWorkDirectory; on failure `reason` names the folder that was refused and why.
bool makeWorkDirectory(char* out, unsigned size, std::string& reason);

// Removes the work directory that this process last made, when it is empty; does nothing when
// none was made or files remain in it (a kept dload_err.log).
void removeWorkDirectoryIfEmpty();

}  // namespace ZK_CORE::DTC
