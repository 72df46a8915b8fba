// The process's own environment as the kestrel2 tool changes it: where the adapter looks for the
// DTC's address and the driver for its log settings, and what the programs the tool starts
// inherit. Tool-only: it lives in the k2_platform_tool target, which the library does not link
// (the library only reads variables, with std::getenv). The POSIX half uses setenv and environ,
// the win32 half the C runtime's copy of the environment (_putenv_s, _environ), which is what
// getenv reads and what programs started by the runtime inherit. Not thread-safe: change the
// environment before other threads read it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ZK_CORE::platform {

// Sets `name` to `value` for this process and the programs it starts; false when it cannot. The
// user's temporary directory is named by TMPDIR on POSIX and by TMP (then TEMP) on Windows: on
// Windows a TMPDIR that is not empty sets those two as well, so that what names a temporary
// directory the POSIX way (a test's private one) also holds what Windows writes there.
bool setEnvironment(const std::string& name, const std::string& value);
// Removes `name`; false when it cannot.
bool unsetEnvironment(const std::string& name);
// Every variable whose name starts with `prefix` (on Windows in any case), as (name, value), in
// the environment's order.
std::vector<std::pair<std::string, std::string>> environmentStartingWith(const std::string& prefix);

}  // namespace ZK_CORE::platform
