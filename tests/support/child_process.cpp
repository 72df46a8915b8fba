// Running a child process (see child_process.h). Tests may use the POSIX process calls directly.
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace k2test {
namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The caller's environment with each "NAME=value" of `overrides` set over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    for (const std::string& override : overrides) {
        const std::string name = override.substr(0, override.find('=') + 1);
        bool replaced = false;
        for (std::string& entry : entries)
            if (entry.compare(0, name.size(), name) == 0) {
                entry = override;
                replaced = true;
            }
        if (!replaced) entries.push_back(override);
    }
    return entries;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> list;
    for (std::string& word : words) list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

// The descriptors of one stream: the child's end (-1: inherited) and the caller's end.
struct streamEnds {
    int child = -1;
    int parent = -1;
};

streamEnds openStream(ChildStream kind) {
    streamEnds ends;
    if (kind == ChildStream::capture) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        ends = {fds[1], fds[0]};
    } else if (kind == ChildStream::terminal) {
        if (openpty(&ends.parent, &ends.child, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("no pseudo-terminal");
        fcntl(ends.parent, F_SETFD, FD_CLOEXEC);
        fcntl(ends.child, F_SETFD, FD_CLOEXEC);
    }
    return ends;
}

// Reads what is there on `fd` into `into`; false at the end (the descriptor is then closed).
bool readSome(int& fd, std::string& into) {
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
        into.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
    if (got < 0 && errno == EINTR) return true;
    closeFd(fd);  // end of a pipe, or EIO of a terminal whose other end is gone
    return false;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, ChildOptions options) {
    if (arguments.empty()) throw std::runtime_error("no program to start");
    streamEnds in;
    if (options.input) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        in = {fds[0], fds[1]};
    }
    const streamEnds out = openStream(options.out);
    const streamEnds err = openStream(options.err);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in.child >= 0) posix_spawn_file_actions_adddup2(&actions, in.child, STDIN_FILENO);
    if (out.child >= 0) posix_spawn_file_actions_adddup2(&actions, out.child, STDOUT_FILENO);
    if (err.child >= 0) posix_spawn_file_actions_adddup2(&actions, err.child, STDERR_FILENO);
    std::vector<std::string> environment = environmentWith(options.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    pid_t child = -1;
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in.child, out.child, err.child})
        if (fd >= 0) close(fd);
    toChild_ = in.parent;
    fromOut_ = out.parent;
    fromErr_ = err.parent;
    if (rc != 0) {
        closeInput();
        closeOutput();
        closeFd(fromErr_);
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(rc));
    }
    pid_ = child;
}

ChildProcess::~ChildProcess() {
    if (running()) stop(SIGKILL, 0);
    closeInput();
    closeOutput();
    closeFd(fromErr_);
}

void ChildProcess::closeInput() { closeFd(toChild_); }
void ChildProcess::closeOutput() { closeFd(fromOut_); }

bool ChildProcess::write(const std::string& text) {
    std::size_t done = 0;
    while (toChild_ >= 0 && done < text.size()) {
        const ssize_t put = ::write(toChild_, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return toChild_ >= 0;
}

// Waits up to `waitMs` for output on either stream and reads it; false when nothing came.
bool ChildProcess::collect(int waitMs) {
    pollfd entries[2];
    nfds_t count = 0;
    if (fromOut_ >= 0) entries[count++] = {fromOut_, POLLIN, 0};
    if (fromErr_ >= 0) entries[count++] = {fromErr_, POLLIN, 0};
    if (count == 0) {
        if (waitMs > 0) poll(nullptr, 0, waitMs);
        return false;
    }
    if (poll(entries, count, waitMs) <= 0) return false;
    for (nfds_t i = 0; i < count; ++i) {
        if (entries[i].revents == 0) continue;
        if (entries[i].fd == fromOut_)
            readSome(fromOut_, out_);
        else
            readSome(fromErr_, err_);
    }
    return true;
}

// Reads what the ended child left in its streams, without waiting for an end that a process it
// started could hold off.
void ChildProcess::drain() {
    while (collect(0)) {
    }
}

bool ChildProcess::readLine(std::string& line, int timeoutMs) {
    const std::int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        const auto end = out_.find('\n');
        if (end != std::string::npos) {
            line = out_.substr(0, end);
            out_.erase(0, end + 1);
            return true;
        }
        const std::int64_t left = deadline - nowMs();
        if (fromOut_ < 0 || left <= 0) return false;
        pollfd entry{fromOut_, POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(left)) > 0) readSome(fromOut_, out_);
    }
}

// Collects the child's end into `result` when it has ended (or, with `block`, once it ends).
bool ChildProcess::reap(ChildResult& result, bool block) {
    int status = 0;
    pid_t done = 0;
    do {
        done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    pid_ = -1;
    if (done > 0 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (done > 0 && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    drain();
    result.out = std::move(out_);
    result.err = std::move(err_);
    out_.clear();
    err_.clear();
    return true;
}

ChildResult ChildProcess::wait(int timeoutMs) {
    ChildResult result;
    if (!running()) return result;
    const std::int64_t deadline = nowMs() + timeoutMs;
    while (!reap(result, false)) {
        if (nowMs() > deadline) {
            ::kill(pid_, SIGKILL);
            reap(result, true);
            result.timedOut = true;
            return result;
        }
        collect(5);
    }
    return result;
}

ChildResult ChildProcess::stop(int signal, int graceMs) {
    if (!running()) return {};
    ::kill(pid_, signal);
    ChildResult result = wait(graceMs);
    result.timedOut = false;  // asked to end: a kill at the end of the grace is no time-out
    return result;
}

ChildResult runChild(std::vector<std::string> arguments, ChildOptions options, int timeoutMs) {
    ChildProcess child(std::move(arguments), std::move(options));
    child.closeInput();
    return child.wait(timeoutMs);
}

}  // namespace k2test
