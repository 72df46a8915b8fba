// Starting and stopping the simulator process on POSIX (see sim_process.h): posix_spawn with its
// standard output on a pipe, signals and waitpid.
#include <chrono>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/socket.h"
#include "support/sim_process.h"

extern char** environ;

namespace k2test {

namespace platform = ZK_CORE::platform;

namespace {

constexpr int kStartBoundMs = 10000;
constexpr int kStopGraceMs = 5000;

// Reads one line from `fd`, waiting at most until `deadline`; false at the end or on time-out.
bool readLine(int fd, std::string& line, std::int64_t deadline) {
    line.clear();
    for (;;) {
        int left = static_cast<int>(deadline - platform::monotonicMilliseconds());
        pollfd entry{fd, POLLIN, 0};
        if (left <= 0 || poll(&entry, 1, left) <= 0) return false;
        char c = 0;
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> options, const std::string& listen, bool journal)
    : folder_(std::make_unique<TempDir>()) {
    std::vector<std::string> arguments{outputPath("kestrel2-dtcsim"), "--listen", listen,
                                       "--control", "127.0.0.1:0"};
    if (journal) arguments.insert(arguments.end(), {"--journal", journalPath()});
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = -1;
    int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (rc != 0) {
        close(pipeEnds[0]);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    pid_ = child;
    std::int64_t deadline = platform::monotonicMilliseconds() + kStartBoundMs;
    bool started = readLine(pipeEnds[0], address_, deadline) &&
                   readLine(pipeEnds[0], controlAddress_, deadline);
    close(pipeEnds[0]);
    if (!started) {
        kill();
        throw std::runtime_error("the simulator did not print its addresses");
    }
}

void SimProcess::end(bool force) {
    const int signal = force ? SIGKILL : SIGTERM;
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    // A simulator blocked in a send to a host that stopped reading cannot see SIGTERM: after a
    // grace period it is killed, so a test never hangs in its tear-down.
    int status = 0;
    std::int64_t deadline = platform::monotonicMilliseconds() + kStopGraceMs;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (platform::monotonicMilliseconds() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
}

}  // namespace k2test
