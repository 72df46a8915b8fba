// The module loader's one error reporter. Every loader message goes through here: it is printed on
// standard output, copied to "dload_err.log" in the per-process work directory (opened on the first
// message of the process, truncating) and counted as one error of the current load; a load whose
// count is nonzero has failed. The count and the message list are process-wide, like the rest of
// the loader's state, and are reset at the start of each load. Not thread-safe: loads run on one
// thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/compiler.h"

namespace ZK_CORE::DTC {

// printf-style formatting into a std::string (the loader's messages are printf formats).
std::string loaderFormat(const char* format, ...) K2_PRINTF_FORMAT(1, 2);

// Prints `text` on standard output, copies it to the log file and counts one error.
void loaderReport(const std::string& text);
// A relocation message: printed in full on standard output, then reported as "\n", so the log
// file receives only a line break for it.
void loaderReportRelocation(const std::string& text);
// An internal error of the relocation expression stack: printed on standard error, copied to the
// log file and counted; the caller abandons the load.
void loaderReportInternal(const std::string& text);

// Errors counted since the last reset.
unsigned loaderErrorCount();
// The texts reported since the last reset, in order (relocation messages in full).
const std::vector<std::string>& loaderMessages();
// Starts a new load: count zero, no messages.
void resetLoaderErrors();

// Switches the console copies off or on (on by default); the log file and the count are kept.
// Fuzzers and benchmarks use it to stay quiet.
void setLoaderConsoleOutput(bool enabled);

}  // namespace ZK_CORE::DTC
