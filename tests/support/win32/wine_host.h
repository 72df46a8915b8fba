// The Linux machine under Wine, for the Windows test build: the tests run as Windows programs
// under Wine and start the Linux simulator beside them. Wine's kernel32 converts paths between
// the two sides and starts Linux programs on request, but gives a started Linux program neither
// an output pipe nor a process handle nor an exit status, so the platform layer's child process
// cannot run one: a Linux child writes its process id and its output to files, is watched through
// its /proc entry and stopped with a signal by its id. This has no POSIX twin: a POSIX test starts
// the simulator as any other child (support/child_process.h). One test thread.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace k2test {

// The Linux path of a Windows path; throws std::runtime_error when not run under Wine.
std::string linuxPathOf(const std::string& windowsPath);
// The Windows path of a Linux path; throws as linuxPathOf.
std::string windowsPathOf(const std::string& linuxPath);

// The Linux simulator the tests start: KESTREL2_SIMULATOR in the environment, else the one the
// build names.
std::string linuxSimulator();

// A Linux program started beside the tests, with as much of ChildProcess as the simulator's
// tests use.
class LinuxChild {
  public:
    // Starts the Linux program `arguments[0]` (a Linux path) with the rest as its arguments, each
    // that is a Windows path given as its Linux path. Its process id, its standard output and
    // (with `captureErrors`) its standard error go to files in `folder`. Throws
    // std::runtime_error when it cannot be started.
    LinuxChild(std::vector<std::string> arguments, bool captureErrors, const std::string& folder);
    // Kills a program that still runs.
    ~LinuxChild();
    LinuxChild(const LinuxChild&) = delete;
    LinuxChild& operator=(const LinuxChild&) = delete;

    // The Linux process id; -1 before it is known and once the program has been stopped.
    int pid() const { return pid_; }
    // The next line of standard output, waiting at most `timeoutMs`; false at the bound or when
    // the program ended without writing one.
    bool readLine(std::string& line, int timeoutMs);
    // Nothing: the output file is read only by readLine.
    void closeOutput() {}
    // Sends `signal` (SIGTERM or kKillSignal), then waits up to `graceMs` before killing it.
    // Answers what it wrote on standard error (with `captureErrors`); its status is unknown.
    ChildResult stop(int signal, int graceMs);

  private:
    std::string idFile_;
    std::string outputFile_;
    std::string errorFile_;
    std::size_t taken_ = 0;  // bytes of the output file that readLine answered
    int pid_ = -1;
};

}  // namespace k2test
