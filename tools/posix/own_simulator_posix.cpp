// The bring-up's own simulator on POSIX (see own_simulator.h).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "environment.h"
#include "own_simulator.h"
#include "platform/program_folder.h"

// Runs a private simulator process for the life of the object. start() makes a staging folder,
// spawns the program with its standard output on a pipe, reads its address from there and puts
// that address into this process's environment. The folder and process id are stored as soon as
// they exist, so the destructor cleans up after a start() that failed halfway too.
extern char** environ;

namespace kestrel2_tool {
namespace {

constexpr int kStartBoundMs = 10000;
constexpr auto kStopBound = std::chrono::seconds(5);

// Reads one line from `fd` within `boundMs`; false at the end or on time-out.
bool readLine(int fd, std::string& line, int boundMs) {
    // One deadline covers the whole line, so a slow trickle of bytes cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    line.clear();
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // The test for time left comes first because a negative time-out would make poll() wait
        // without limit.
        if (left.count() <= 0 || poll(&entry, 1, int(left.count())) <= 0) return false;
        char c = 0;
        // One byte at a time: reading ahead would swallow the start of the next line, which the
        // next call needs.
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

bool own_simulator::start(std::string& error) {
    // No --staging: the simulator makes a fresh folder of its own under $TMPDIR and removes it
    // when it ends, and --parent ends it with the tool, however the tool ends (a kill, a closed
    // pipe), so neither outlives the run.
    std::vector<std::string> words{ZK_CORE::platform::programFolder() + "/kestrel2-dtcsim",
                                   "--listen",
                                   "127.0.0.1:0",
                                   "--state",
                                   "2",
                                   "--parent",
                                   std::to_string(getpid())};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) {
        error = "cannot start " + words[0] + ": " + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    pid_t child = -1;
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (rc != 0) {
        close(ends[0]);
        error = "cannot start " + words[0] + ": " + std::strerror(rc);
        return false;
    }
    pid_ = child;
    // Its two lines: the ECOM address and the control address. Nothing else comes on its
    // standard output, so the pipe may close after them.
    std::string control;
    const bool told =
        readLine(ends[0], address_, kStartBoundMs) && readLine(ends[0], control, kStartBoundMs);
    close(ends[0]);
    if (!told || address_.empty()) {
        error = words[0] + " did not tell its address";
        return false;
    }
    if (!pointEveryEmulatorAt(address_)) {
        error = "cannot set KESTREL_DTC_ADDRESS";
        return false;
    }
    return true;
}

own_simulator::~own_simulator() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopBound;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

}  // namespace kestrel2_tool
