// Paths and processes of the Linux machine under Wine (see wine_host.h).
#include "support/win32/wine_host.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <windows.h>

#include "platform/socket.h"
#include "support/temp_dir.h"

namespace k2test {
namespace {

namespace platform = ZK_CORE::platform;

// $0: the id file, $1: the output file, $2: the standard error file or nothing, then the
// program's command line. exec keeps the shell's process id for the program.
constexpr const char* kLaunch =
    "echo $$ >\"$0\"; out=$1; err=$2; shift 2; "
    "if [ -n \"$err\" ]; then exec \"$@\" >\"$out\" 2>\"$err\"; else exec \"$@\" >\"$out\"; fi";

// Wine's own conversions, exported by its kernel32 and absent from Windows'.
using ToLinux = char* (*)(const wchar_t*);
using ToWindows = wchar_t* (*)(const char*);

// The export is looked up at run time, so the program still loads where kernel32 lacks it and only
// the first path conversion throws. Both callers keep the result in a function static; when the
// lookup throws, that static stays uninitialized and the next call tries again.
template <typename Function>
Function wineFunction(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel ? GetProcAddress(kernel, name) : nullptr;
    if (!found) throw std::runtime_error(std::string(name) + ": not running under Wine");
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

std::wstring wide(const std::string& text) {
    // Passing -1 makes the count include the terminating null: "ab" gives 3, and the resize below
    // cuts the result back to 2. A failed conversion gives 0, for which a single null is
    // allocated, so the same resize leaves an empty string instead of wrapping below zero.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], length);
    result.resize(result.size() - 1);
    return result;
}

std::string narrow(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], length, nullptr, nullptr);
    result.resize(result.size() - 1);
    return result;
}

bool isWindowsPath(const std::string& word) {
    return word.size() > 2 && word[1] == ':' && (word[2] == '\\' || word[2] == '/');
}

// Starts the Linux program `words[0]` (a Linux path) with its arguments; throws
// std::runtime_error when it cannot be started.
void startLinuxProgram(const std::vector<std::string>& words) {
    std::string line = platform::commandLineOf(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(words[0].c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        throw std::runtime_error("cannot start " + words[0] + ": error " +
                                 std::to_string(GetLastError()));
    // The handles stand for nothing that can be waited on or ended.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Whether the Linux process `pid` still runs (a finished one that nobody reaped does not).
bool linuxProcessRuns(int pid) {
    // The entry is opened afresh on each call; when it cannot be read, the process counts as gone.
    std::ifstream stat(windowsPathOf("/proc/" + std::to_string(pid) + "/stat"));
    std::string entry;
    if (!std::getline(stat, entry)) return false;
    // "pid (name) S ...": the state follows the name's closing parenthesis.
    const size_t close = entry.rfind(')');
    // In "7 (sh) S 1" the parenthesis is at index 5 and the state at 7. Searching from the end
    // matters because the name may itself contain a parenthesis. Z is a finished process not yet
    // reaped, X a dead one.
    return close != std::string::npos && close + 2 < entry.size() && entry[close + 2] != 'Z' &&
           entry[close + 2] != 'X';
}

void signalLinuxProcess(int pid, int signal) {
    const char* name = signal == kKillSignal ? "KILL" : "TERM";
    startLinuxProgram({"/bin/sh", "-c", std::string("kill -") + name + " " + std::to_string(pid)});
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

std::string linuxPathOf(const std::string& windowsPath) {
    static const auto convert = wineFunction<ToLinux>("wine_get_unix_file_name");
    char* path = convert(wide(windowsPath).c_str());
    if (!path) throw std::runtime_error("no Linux path for " + windowsPath);
    std::string result = path;
    // Wine allocates the path on the process heap and leaves freeing it to the caller, hence the
    // copy into result first.
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

std::string windowsPathOf(const std::string& linuxPath) {
    static const auto convert = wineFunction<ToWindows>("wine_get_dos_file_name");
    wchar_t* path = convert(linuxPath.c_str());
    if (!path) throw std::runtime_error("no Windows path for " + linuxPath);
    std::string result = narrow(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

std::string linuxSimulator() {
    const char* path = std::getenv("KESTREL2_SIMULATOR");
    return path && *path ? path : KESTREL2_LINUX_SIMULATOR;
}

LinuxChild::LinuxChild(std::vector<std::string> arguments, bool captureErrors,
                       const std::string& folder)
    : idFile_(folder + "/child.pid"),
      outputFile_(folder + "/child.out"),
      errorFile_(captureErrors ? folder + "/child.err" : "") {
    if (arguments.empty()) throw std::runtime_error("no program to start");
    std::vector<std::string> words{"/bin/sh",
                                   "-c",
                                   kLaunch,
                                   linuxPathOf(idFile_),
                                   linuxPathOf(outputFile_),
                                   captureErrors ? linuxPathOf(errorFile_) : ""};
    for (const std::string& word : arguments)
        words.push_back(isWindowsPath(word) ? linuxPathOf(word) : word);
    startLinuxProgram(words);
}

LinuxChild::~LinuxChild() {
    if (pid_ > 0) signalLinuxProcess(pid_, kKillSignal);
}

bool LinuxChild::readLine(std::string& line, int timeoutMs) {
    const std::int64_t deadline = platform::monotonicMilliseconds() + timeoutMs;
    for (;;) {
        if (pid_ <= 0) pid_ = std::atoi(readFile(idFile_).c_str());
        const std::string output = readFile(outputFile_);
        const size_t end = output.find('\n', taken_);
        if (end != std::string::npos) {
            line = output.substr(taken_, end - taken_);
            taken_ = end + 1;
            return true;
        }
        if ((pid_ > 0 && !linuxProcessRuns(pid_)) || platform::monotonicMilliseconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ChildResult LinuxChild::stop(int signal, int graceMs) {
    ChildResult result;
    if (pid_ > 0) {
        signalLinuxProcess(pid_, signal);
        // As on POSIX: a program that does not stop within the grace period is killed.
        if (!awaitEnd(pid_, graceMs)) {
            signalLinuxProcess(pid_, kKillSignal);
            awaitEnd(pid_, graceMs);
        }
        pid_ = -1;
    }
    if (!errorFile_.empty()) result.err = readFile(errorFile_);
    return result;
}

}  // namespace k2test
