// The terminal test of the kestrel2 tool on POSIX (see terminal.h).
#include <unistd.h>

#include "terminal.h"

namespace kestrel2_tool {

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

}  // namespace kestrel2_tool
