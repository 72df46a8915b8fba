// The Linux machine under Wine, for the Windows test build: the tests run as Windows programs
// under Wine and start the Linux simulator beside them. Wine's kernel32 converts paths between
// the two sides and starts Linux programs on request (without a usable handle, output or exit
// status: a started Linux program is watched through its /proc entry). One test thread.
#pragma once

#include <string>
#include <vector>

namespace k2test {

// `words` as one Windows command line, each quoted as the C runtime splits it again.
std::string commandLineOf(const std::vector<std::string>& words);

// The Linux path of a Windows path; throws std::runtime_error when not run under Wine.
std::string linuxPathOf(const std::string& windowsPath);
// The Windows path of a Linux path; throws as linuxPathOf.
std::string windowsPathOf(const std::string& linuxPath);

// Starts the Linux program `words[0]` (a Linux path) with its arguments; throws
// std::runtime_error when it cannot be started.
void startLinuxProgram(const std::vector<std::string>& words);

// Whether the Linux process `pid` still runs (a finished one that nobody reaped does not).
bool linuxProcessRuns(int pid);

}  // namespace k2test
