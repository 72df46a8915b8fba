// The terminal check on POSIX (see terminal.h).
#include <unistd.h>

#include "platform/terminal.h"

namespace ZK_CORE::platform {

bool isTerminal(std::FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

}  // namespace ZK_CORE::platform
