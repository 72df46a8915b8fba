// Running the kestrel2 tool (see tool_process.h). Tests may use the POSIX process calls directly.
#include "tools/tool_process.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/sim_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace k2test {
namespace {

constexpr auto kRunBound = std::chrono::seconds(60);

// Starts a program of the output folder with standard output and standard error on the given
// descriptors.
pid_t spawnTool(const std::string& program, const std::vector<std::string>& arguments, int out,
                int err) {
    std::vector<std::string> words{outputPath(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t child = -1;
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + words[0]);
    return child;
}

// Waits for the child, draining `terminal` (when not negative) into `seen` meanwhile, so that a
// full terminal buffer cannot stall the tool. Answers the exit status.
int waitForTool(pid_t child, int terminal, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + kRunBound;
    int status = 0;
    auto drain = [&](int waitMs) {
        if (terminal < 0) return false;
        pollfd entry{terminal, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, size_t(got));
        return true;
    };
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        if (!drain(20)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (drain(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int openForWriting(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    return fd;
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& arguments) {
    return runProgram("kestrel2", arguments);
}

ToolResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    TempDir folder;
    const int out = openForWriting(folder.file("out"));
    const int err = openForWriting(folder.file("err"));
    const pid_t child = spawnTool(program, arguments, out, err);
    close(out);
    close(err);
    ToolResult result;
    std::string unused;
    result.status = waitForTool(child, -1, unused);
    result.out = readFile(folder.file("out"));
    result.err = readFile(folder.file("err"));
    return result;
}

ToolResult runToolOnTerminal(const std::vector<std::string>& arguments) {
    TempDir folder;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("no pseudo-terminal");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    const int out = openForWriting(folder.file("out"));
    const pid_t child = spawnTool("kestrel2", arguments, out, slave);
    close(out);
    close(slave);
    ToolResult result;
    result.status = waitForTool(child, master, result.err);
    close(master);
    result.out = readFile(folder.file("out"));
    return result;
}

}  // namespace k2test
