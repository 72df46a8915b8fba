// Starting and driving the libtirpc peer (see tirpc_peer_process.h). Like the tests' simulator
// fixture, this uses the POSIX process calls directly.
#include "tirpc_peer_process.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/sim_process.h"

extern char** environ;

namespace k2bench {

namespace {

// A batch of calls takes milliseconds; a peer silent this long has failed.
constexpr int kAnswerBoundMs = 30000;

}  // namespace

TirpcPeerProcess::TirpcPeerProcess() {
    std::string program = k2test::outputPath("ecom_tirpc_peer");
    int input[2], output[2];
    if (pipe(input) != 0) throw std::runtime_error("pipe failed");
    if (pipe(output) != 0) {
        close(input[0]);
        close(input[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    for (int fd : {input[0], input[1], output[0], output[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv{program.data(), nullptr};
    pid_t child = -1;
    const int rc = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    toPeer_ = input[1];
    fromPeer_ = output[0];
    if (rc != 0) {
        close(toPeer_);
        close(fromPeer_);
        throw std::runtime_error("cannot start " + program);
    }
    pid_ = child;
    std::string line;
    if (!readLine(line) || line != "ready") {
        end();
        throw std::runtime_error("libtirpc peer: " + (line.empty() ? "no answer" : line));
    }
}

TirpcPeerProcess::~TirpcPeerProcess() { end(); }

void TirpcPeerProcess::end() {
    if (toPeer_ >= 0) close(toPeer_);
    if (fromPeer_ >= 0) close(fromPeer_);
    toPeer_ = fromPeer_ = -1;
    // The peer holds nothing worth a clean end: no files, and its server is a thread.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

bool TirpcPeerProcess::readLine(std::string& line) {
    line.clear();
    for (;;) {
        const auto end = input_.find('\n');
        if (end != std::string::npos) {
            line = input_.substr(0, end);
            input_.erase(0, end + 1);
            return true;
        }
        pollfd entry{fromPeer_, POLLIN, 0};
        if (poll(&entry, 1, kAnswerBoundMs) <= 0) return false;
        char chunk[256];
        const ssize_t got = read(fromPeer_, chunk, sizeof chunk);
        if (got <= 0) return false;
        input_.append(chunk, static_cast<std::size_t>(got));
    }
}

long long TirpcPeerProcess::timeCalls(long count) {
    const std::string request = std::to_string(count) + "\n";
    if (write(toPeer_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return -1;
    std::string line;
    if (!readLine(line)) return -1;
    return std::strtoll(line.c_str(), nullptr, 10);
}

}  // namespace k2bench
