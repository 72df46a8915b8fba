// Whether a standard stream is a terminal, for the tool's progress display (redrawn in place only
// when a person watches it). Tool-only: it lives in the k2_platform_tool target, which the library
// does not link. The POSIX half asks isatty, the win32 half the C runtime's console check.
// Thread-safe.
#pragma once

#include <cstdio>

namespace ZK_CORE::platform {

// True when `stream` writes to a terminal; false for a null stream, a pipe or a file.
bool isTerminal(std::FILE* stream);

}  // namespace ZK_CORE::platform
