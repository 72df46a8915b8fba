// A program run as a child process, for tests and benchmarks: started with its arguments and the
// caller's environment plus overrides, its standard output and standard error captured through
// pipes (or standard error on a pseudo-terminal, so that the program takes it for a person's
// screen), its standard input a pipe when asked. The caller reads lines as they come, waits for
// the end with a bound, or stops it with a signal and a grace period. A child still running when
// the object goes is killed. Over the platform layer's child process (platform/child_process.h),
// which holds what differs between POSIX and Windows. One thread per object.
#pragma once

#include <string>
#include <vector>

#include "platform/child_process.h"

namespace k2test {

// Where one of the child's output streams goes.
enum class ChildStream {
    capture,   // a pipe, read into the result (and by readLine for standard output)
    terminal,  // a pseudo-terminal, read into the result
    inherit    // the caller's own stream
};

struct ChildOptions {
    std::vector<std::string> environment;  // "NAME=value" entries set over the caller's own
    bool input = false;                    // a pipe to the child's standard input
    ChildStream out = ChildStream::capture;
    ChildStream err = ChildStream::capture;
};

struct ChildResult {
    int status = -1;        // exit status; -1 when the child did not exit normally
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timedOut = false;  // killed because it did not end within the bound
    std::string out;        // what it wrote on standard output (not yet taken by readLine)
    std::string err;        // what it wrote on standard error (or on the pseudo-terminal)
};

class ChildProcess {
  public:
    // Starts arguments[0] (a path) with the rest as its arguments. Throws std::runtime_error when
    // it cannot be started.
    explicit ChildProcess(std::vector<std::string> arguments, ChildOptions options = {});
    // Kills and reaps a child that still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return process_.id(); }
    bool running() const { return process_.running(); }

    // The next line of standard output (without its line end), waiting at most `timeoutMs`;
    // false at the end of the output or at the bound.
    bool readLine(std::string& line, int timeoutMs);
    // Writes all of `text` to the child's standard input; false when it cannot.
    bool write(const std::string& text);
    // Closes the pipe to the child's standard input, or the one from its standard output (what
    // it writes there afterwards is lost, as into a closed pipe).
    void closeInput();
    void closeOutput();

    // Waits up to `timeoutMs` for the child to end, collecting its output meanwhile; a child that
    // does not end by then is killed and the result says so.
    ChildResult wait(int timeoutMs);
    // Sends `signal` (SIGINT, SIGTERM or kKillSignal), then waits up to `graceMs` before killing
    // it. Answers the result; a child already ended answers an empty one. Windows delivers no
    // signals: the child is ended at once and the result names the signal asked for.
    ChildResult stop(int signal, int graceMs);

  private:
    ChildResult finish(const ZK_CORE::platform::ChildEnd& end);

    ZK_CORE::platform::ChildProcess process_;
};

// The signal that kills a child (SIGKILL, which Windows' headers do not name).
constexpr int kKillSignal = ZK_CORE::platform::kKillSignal;

// Runs a program to its end (killed after `timeoutMs`) and answers what it did.
ChildResult runChild(std::vector<std::string> arguments, ChildOptions options = {},
                     int timeoutMs = 60000);

}  // namespace k2test
