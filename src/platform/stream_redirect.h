// Moving a standard stream onto another file and back, for the kestrel2 tool: catching what the
// driver prints on standard output, and keeping the tool's results apart from the driver's texts.
// These are the C runtime's descriptor calls (dup, dup2, fdopen, close; the underscored forms on
// Windows), a temporary file that disappears when closed, and reading such a file back.
// Tool-only: it lives in the k2_platform_tool target, which the library does not link.
// Thread-safe as the C runtime's calls are; a standard stream belongs to the whole process, so
// one thread at a time moves it.
#pragma once

#include <cstdio>
#include <string>

namespace ZK_CORE::platform {

// The descriptor under a C stream.
int descriptorOf(std::FILE* stream);
// A second descriptor of the file under `descriptor`, or -1.
int duplicateDescriptor(int descriptor);
// Makes `onto` refer to the file under `from`; false when that fails (`onto` is unchanged).
bool redirectDescriptor(int from, int onto);
// Closes `descriptor`.
void closeDescriptor(int descriptor);
// A C stream that writes to `descriptor` and owns it from then on (closing the stream closes the
// descriptor), or null (the descriptor stays the caller's).
std::FILE* writingStream(int descriptor);
// A temporary file open for reading and writing that no other program finds by name and that
// disappears when it is closed, or -1. POSIX: made under $TMPDIR (or /tmp) and unlinked at once;
// Windows: made in the temporary folder and deleted on close by the system.
int anonymousFile();
// Everything in the file under `descriptor`, read from its start, with the line ends that C stdio's
// text mode wrote turned back into LF (Windows writes CR LF); empty when it cannot be read.
std::string writtenText(int descriptor);

}  // namespace ZK_CORE::platform
