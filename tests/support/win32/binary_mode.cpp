// Linked into every Windows test program: files opened without "t" or "b" in their mode text are
// opened in binary mode, so that a log written in text mode ends its lines with LF as on Linux
// and the tests' byte-exact checks hold on both. The driver itself follows the default of the
// process that loads it.
#include <fcntl.h>
#include <stdlib.h>

namespace {

const int binaryDefault = (_fmode = _O_BINARY);

}  // namespace
