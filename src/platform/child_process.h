// A program started as a child process, for the kestrel2 tool (the bring-up's own simulator) and
// the tests: started by path with its arguments and the caller's environment plus overrides, its
// standard input a pipe or the caller's, its standard output and standard error each a pipe, the
// caller's own, or (POSIX only) a pseudo-terminal, so that the program takes it for a person's
// screen. What it writes is collected as it comes, with a bound on each wait; its end is reaped
// with or without waiting; it is sent a signal to stop. A child still running when the object goes
// is killed and reaped. Tool-only: it lives in the k2_platform_tool target, which the library does
// not link. The POSIX half uses posix_spawn, poll and waitpid; the win32 half CreateProcessA with
// anonymous pipes, which cannot be waited on and are polled instead. Windows has no signals and no
// pseudo-terminals: a signal ends the child at once, its end reporting the signal that was asked
// for, and a terminal stream is refused. Never throws. One thread per object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZK_CORE::platform {

// The signals a child is stopped with, numbered as on POSIX.
constexpr int kInterruptSignal = 2;
constexpr int kKillSignal = 9;
constexpr int kTerminateSignal = 15;

// Where one of the child's standard streams goes.
enum class ChildStream {
    pipe,      // a pipe, read by collect() and readLine()
    terminal,  // a pseudo-terminal, read as a pipe is (POSIX only)
    inherit    // the caller's own stream
};

struct ChildOptions {
    std::vector<std::string> environment;  // "NAME=value" entries set over the caller's own
    bool input = false;                    // a pipe to its standard input; else the caller's
    ChildStream output = ChildStream::pipe;
    ChildStream error = ChildStream::pipe;
};

// How a child ended.
struct ChildEnd {
    int status = -1;  // its exit status; -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, 0 when it exited
};

class ChildProcess {
  public:
    ChildProcess() = default;
    // Kills and reaps a child that still runs, and closes the pipes.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (a path, not looked up) with the rest as its arguments. False, with the
    // reason in `error` ("cannot start <path>: <the system's reason>"), when it cannot be started.
    bool start(const std::vector<std::string>& arguments, const ChildOptions& options,
               std::string& error);
    // The system's id of the child; -1 when none runs (not started, or reaped).
    int id() const { return id_; }
    bool running() const { return id_ > 0; }

    // Writes all of `text` to the child's standard input; false when it cannot.
    bool write(const std::string& text);
    // Closes the pipe to the child's standard input, or the one from its standard output (what
    // it writes there afterwards is lost, as into a closed pipe).
    void closeInput();
    void closeOutput();

    // Waits up to `waitMs` for the child to write, and keeps what it wrote on either stream;
    // false when nothing came within the bound (at once when 0).
    bool collect(int waitMs);
    // The next line of standard output (without its line end), waiting at most `waitMs`; false
    // at the end of the output or at the bound.
    bool readLine(std::string& line, int waitMs);
    // What the child wrote on standard output (not taken by readLine) or standard error since the
    // last take, with LF line ends.
    std::string takeOutput();
    std::string takeErrors();

    // Whether the child has ended (with `block`: waits until it has), its end then in `end` and
    // the object no longer running.
    bool reap(ChildEnd& end, bool block);
    // As reap, waiting up to `waitMs` for the end and collecting what the child writes meanwhile;
    // false when it still runs at the bound.
    bool reapWithin(ChildEnd& end, int waitMs);
    // Sends `signal`, waits up to `graceMs` for the end, then kills the child and waits for that.
    // The end in `end`; false when the kill was needed. Nothing is done when none runs.
    bool stop(int signal, int graceMs, ChildEnd& end);
    // Sends `signal` (kInterruptSignal, kTerminateSignal, kKillSignal). On Windows the child is
    // ended at once and its end reports `signal`.
    void signal(int signal);

  private:
    void closeErrors();
    void closeAll();

    int id_ = -1;
    std::intptr_t handle_ = 0;  // the system's handle of the child (POSIX: unused)
    int toChild_ = -1;
    int fromOut_ = -1;
    int fromErr_ = -1;
    std::string out_;
    std::string err_;
};

// The caller's environment, "NAME=value" in its order, with each entry of `overrides` set over it
// (a name matched in any case when `anyCase`, as Windows compares them).
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides, bool anyCase);
// `words` as one Windows command line (what the win32 half gives CreateProcessA), each word quoted
// as the C runtime splits the line again: backslashes are literal except before a quote.
std::string commandLineOf(const std::vector<std::string>& words);
// `text` as a C runtime wrote it in text mode, with its line ends turned back into LF: Windows
// writes CR LF; unchanged on POSIX.
std::string withLineFeeds(const std::string& text);

}  // namespace ZK_CORE::platform
