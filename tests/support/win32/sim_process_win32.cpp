// Starting and stopping the simulator process from the Windows test build (see sim_process.h).
// The simulator is the Linux program that the build (or KESTREL2_SIMULATOR) names, started beside
// the tests through Wine. Wine gives a started Linux program neither an output pipe nor a process
// handle, so a small shell step writes the simulator's process id and its output to files in its
// folder, and it is stopped with a signal by that id.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/socket.h"
#include "support/sim_process.h"
#include "support/win32/wine_host.h"

namespace k2test {

namespace platform = ZK_CORE::platform;

namespace {

constexpr int kStartBoundMs = 10000;
constexpr int kStopGraceMs = 5000;

// $0: the id file, $1: the output file, $2: the standard error file or nothing, then the
// simulator's command line. exec keeps the shell's process id for the simulator.
constexpr const char* kLaunch =
    "echo $$ >\"$0\"; out=$1; err=$2; shift 2; "
    "if [ -n \"$err\" ]; then exec \"$@\" >\"$out\" 2>\"$err\"; else exec \"$@\" >\"$out\"; fi";

bool isWindowsPath(const std::string& word) {
    return word.size() > 2 && word[1] == ':' && (word[2] == '\\' || word[2] == '/');
}

// KESTREL2_SIMULATOR in the environment, else the one the build names.
std::string linuxSimulator() {
    const char* path = std::getenv("KESTREL2_SIMULATOR");
    return path && *path ? path : KESTREL2_LINUX_SIMULATOR;
}

// The first two complete lines of `text`, when it holds them.
bool twoLines(const std::string& text, std::string& first, std::string& second) {
    const size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    const size_t next = text.find('\n', end + 1);
    if (next == std::string::npos) return false;
    first = text.substr(0, end);
    second = text.substr(end + 1, next - end - 1);
    return true;
}

void signalLinuxProcess(int pid, const char* signal) {
    startLinuxProgram(
        {"/bin/sh", "-c", std::string("kill -") + signal + " " + std::to_string(pid)});
}

// Waits up to `boundMs` for the process to end; answers whether it did.
bool awaitEnd(int pid, int boundMs) {
    const std::int64_t deadline = platform::monotonicMilliseconds() + boundMs;
    while (linuxProcessRuns(pid)) {
        if (platform::monotonicMilliseconds() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

SimProcess::SimProcess(std::vector<std::string> options, const std::string& listen, bool journal,
                       bool captureErrors)
    : folder_(std::make_unique<TempDir>()) {
    const std::string idFile = folder_->file("simulator.pid");
    const std::string outputFile = folder_->file("simulator.out");
    const std::string errorFile = captureErrors ? linuxPathOf(folder_->file("simulator.err")) : "";
    std::vector<std::string> words{"/bin/sh",
                                   "-c",
                                   kLaunch,
                                   linuxPathOf(idFile),
                                   linuxPathOf(outputFile),
                                   errorFile,
                                   linuxSimulator(),
                                   "--listen",
                                   listen,
                                   "--control",
                                   "127.0.0.1:0"};
    if (journal) words.insert(words.end(), {"--journal", linuxPathOf(journalPath())});
    for (const auto& option : options)
        words.push_back(isWindowsPath(option) ? linuxPathOf(option) : option);
    startLinuxProgram(words);

    const std::int64_t deadline = platform::monotonicMilliseconds() + kStartBoundMs;
    for (;;) {
        if (linuxPid_ <= 0) linuxPid_ = std::atoi(readFile(idFile).c_str());
        if (twoLines(readFile(outputFile), address_, controlAddress_)) return;
        if ((linuxPid_ > 0 && !linuxProcessRuns(linuxPid_)) ||
            platform::monotonicMilliseconds() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill();
    throw std::runtime_error("the simulator did not print its addresses");
}

void SimProcess::end(int signal) {
    if (linuxPid_ <= 0) return;
    signalLinuxProcess(linuxPid_, signal == SIGKILL ? "KILL" : "TERM");
    // As on POSIX: a simulator that does not stop within the grace period is killed.
    if (!awaitEnd(linuxPid_, kStopGraceMs)) {
        signalLinuxProcess(linuxPid_, "KILL");
        awaitEnd(linuxPid_, kStopGraceMs);
    }
    linuxPid_ = -1;
}

std::string SimProcess::stopForErrors() {
    stop();
    return readFile(folder_->file("simulator.err"));
}

int SimProcess::pid() const { return linuxPid_; }

}  // namespace k2test
