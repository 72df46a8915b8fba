// The terminal check on Windows (see terminal.h): the C runtime's console check.
#include <io.h>

#include "platform/terminal.h"

namespace ZK_CORE::platform {

bool isTerminal(std::FILE* stream) { return stream && _isatty(_fileno(stream)) != 0; }

}  // namespace ZK_CORE::platform
