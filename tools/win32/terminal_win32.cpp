// The terminal test of the kestrel2 tool on Windows (see terminal.h): the C runtime's console
// check.
#include <io.h>

#include "terminal.h"

namespace kestrel2_tool {

bool isTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

}  // namespace kestrel2_tool
