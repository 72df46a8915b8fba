// Whether a standard stream is a terminal, for the tool's progress display. The tool's only call
// into the operating system outside the driver's platform layer; posix/ holds the Linux half.
// Thread-safe.
#pragma once

#include <cstdio>

namespace kestrel2_tool {

// True when `stream` writes to a terminal (a person watches it).
bool isTerminal(std::FILE* stream);

}  // namespace kestrel2_tool
