// The simulator that `kestrel2 bringup --sim` starts never outlives the tool: killed (SIGKILL or
// SIGTERM) while it runs, or ended by a closed pipe as in `bringup --sim | head -1`, the tool
// leaves no simulator process and no staging folder behind. The tool is held at its first line
// of output by a pipe that is already full, so it is caught with its simulator running. POSIX
// (Linux) only: the parent's end is seen through the parent-death signal.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/tool_fixture.h"

extern char** environ;

namespace k2test {
namespace {

// The pids of the simulators that the tool `tool` started (their command line names it with
// --parent), wherever they were handed on to.
std::vector<int> simulatorsStartedBy(int tool) {
    const std::string mark = std::string("--parent") + '\0' + std::to_string(tool) + '\0';
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string words((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        if (words.find("kestrel2-dtcsim") != std::string::npos &&
            words.find(mark) != std::string::npos)
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

std::vector<std::string> simulatorFolders(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("kestrel2-", 0) == 0) names.push_back(name);
    }
    return names;
}

// Waits up to 10 s for `done`.
template <typename Check>
bool eventually(Check done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

enum class ending { sigkill, sigterm, closedPipe };

TEST_F(ToolSimTest, TheOwnSimulatorEndsWithTheToolHoweverItEnds) {
    for (ending how : {ending::sigkill, ending::sigterm, ending::closedPipe}) {
        SCOPED_TRACE(int(how));
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // A full pipe holds the tool at its first line; a closed one ends it there (SIGPIPE).
        if (how == ending::closedPipe) {
            close(ends[0]);
            ends[0] = -1;
        } else {
            fcntl(ends[1], F_SETFL, O_NONBLOCK);
            const std::string block(4096, 'x');
            while (write(ends[1], block.data(), block.size()) > 0) {
            }
            fcntl(ends[1], F_SETFL, 0);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        if (ends[0] >= 0) posix_spawn_file_actions_addclose(&actions, ends[0]);
        std::string tool = outputPath("kestrel2");
        std::vector<std::string> words{tool, "bringup", "--sim"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);

        if (how != ending::closedPipe) {
            ASSERT_TRUE(eventually([&] { return !simulatorsStartedBy(pid).empty(); }));

            kill(pid, how == ending::sigkill ? SIGKILL : SIGTERM);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        if (ends[0] >= 0) close(ends[0]);
        EXPECT_TRUE(eventually([&] {
            for (int simulator : simulatorsStartedBy(pid))
                if (alive(simulator)) return false;
            return true;
        }));
        EXPECT_TRUE(eventually([&] { return simulatorFolders(temp_.path()).empty(); }))
            << testing::PrintToString(simulatorFolders(temp_.path()));
    }
}

}  // namespace
}  // namespace k2test
