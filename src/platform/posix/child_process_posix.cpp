// A child process on POSIX (see child_process.h): posix_spawn with pipes or a pseudo-terminal,
// poll, waitpid and kill.
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.h"

namespace ZK_CORE::platform {

static_assert(kInterruptSignal == SIGINT && kKillSignal == SIGKILL && kTerminateSignal == SIGTERM,
              "the signal numbers of child_process.h are this system's");

namespace {

void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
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

// A pipe, the child's end reading when `childReads`; false with the system's reason in `error`.
bool openPipe(bool childReads, streamEnds& ends, std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    ends = childReads ? streamEnds{fds[0], fds[1]} : streamEnds{fds[1], fds[0]};
    return true;
}

bool openStream(ChildStream kind, streamEnds& ends, std::string& error) {
    if (kind == ChildStream::pipe) return openPipe(false, ends, error);
    if (kind == ChildStream::terminal) {
        if (openpty(&ends.parent, &ends.child, nullptr, nullptr, nullptr) != 0) {
            error = "no pseudo-terminal";
            return false;
        }
        fcntl(ends.parent, F_SETFD, FD_CLOEXEC);
        fcntl(ends.child, F_SETFD, FD_CLOEXEC);
    }
    return true;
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

// Starts the program with the child's ends of its streams; answers posix_spawn's result.
int spawn(pid_t& child, std::vector<std::string> arguments, const ChildOptions& options,
          const streamEnds (&ends)[3]) {
    posix_spawn_file_actions_t actions;
    const int ready = posix_spawn_file_actions_init(&actions);
    if (ready != 0) return ready;
    for (int stream = 0; stream < 3; ++stream)
        if (ends[stream].child >= 0)
            posix_spawn_file_actions_adddup2(&actions, ends[stream].child, stream);
    std::vector<std::string> environment = environmentWith(options.environment, false);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

bool ChildProcess::start(const std::vector<std::string>& arguments, const ChildOptions& options,
                         std::string& error) {
    if (arguments.empty()) {
        error = "no program to start";
        return false;
    }
    streamEnds ends[3];
    bool opened = (!options.input || openPipe(true, ends[0], error)) &&
                  openStream(options.output, ends[1], error) &&
                  openStream(options.error, ends[2], error);
    pid_t child = -1;
    const int rc = opened ? spawn(child, arguments, options, ends) : 0;
    for (streamEnds& stream : ends) closeFd(stream.child);
    toChild_ = ends[0].parent;
    fromOut_ = ends[1].parent;
    fromErr_ = ends[2].parent;
    if (opened && rc != 0) error = std::strerror(rc);
    if (!opened || rc != 0) {
        error = "cannot start " + arguments[0] + ": " + error;
        closeAll();
        return false;
    }
    id_ = child;
    return true;
}

void ChildProcess::closeInput() { closeFd(toChild_); }
void ChildProcess::closeOutput() { closeFd(fromOut_); }
void ChildProcess::closeErrors() { closeFd(fromErr_); }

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

bool ChildProcess::reap(ChildEnd& end, bool block) {
    if (!running()) return false;
    int status = 0;
    pid_t done = 0;
    do {
        done = waitpid(id_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    id_ = -1;
    end = {};
    if (done > 0 && WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (done > 0 && WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return true;
}

void ChildProcess::signal(int signal) {
    if (running()) ::kill(id_, signal);
}

std::string withLineFeeds(const std::string& text) { return text; }

}  // namespace ZK_CORE::platform
