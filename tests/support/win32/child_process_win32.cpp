// Running a child process on Windows (see child_process.h): CreateProcessA with pipes, read by
// polling them (anonymous pipes cannot be waited on). Windows has no signals and no
// pseudo-terminals: stop ends the child at once and reports the signal that was asked for, and a
// terminal stream is refused. Captured text is handed back with LF line ends, as the child's
// text mode wrote CR LF.
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "support/child_process.h"
#include "support/win32/wine_host.h"

namespace k2test {
namespace {

// The exit code of a child that was ended here, with the signal asked for in its low bits.
constexpr DWORD kEndedMark = 0x4B320000;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void closeFd(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
}

HANDLE osHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::string withLineFeeds(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
    return result;
}

// The caller's environment with each "NAME=value" of `overrides` set over it, as a block of
// NUL-ended entries; empty when there is nothing to override (the child inherits).
std::string environmentBlock(const std::vector<std::string>& overrides) {
    if (overrides.empty()) return {};
    std::vector<std::string> entries;
    char* own = GetEnvironmentStringsA();
    for (const char* entry = own; entry && *entry; entry += std::strlen(entry) + 1)
        entries.emplace_back(entry);
    if (own) FreeEnvironmentStringsA(own);
    for (const std::string& override : overrides) {
        const std::string name = override.substr(0, override.find('=') + 1);
        bool replaced = false;
        for (std::string& entry : entries)
            if (_strnicmp(entry.c_str(), name.c_str(), name.size()) == 0) {
                entry = override;
                replaced = true;
            }
        if (!replaced) entries.push_back(override);
    }
    std::string block;
    for (const std::string& entry : entries) block += entry + '\0';
    return block + '\0';
}

// One stream: the child's end (inheritable) and the caller's end as a C runtime descriptor.
struct streamEnds {
    HANDLE child = nullptr;
    int parent = -1;
    bool owned = false;  // the child's end is ours to close after the start
};

streamEnds openPipe(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("pipe failed");
    HANDLE mine = childReads ? write : read;
    SetHandleInformation(mine, HANDLE_FLAG_INHERIT, 0);
    const int flags = (childReads ? _O_WRONLY : _O_RDONLY) | _O_BINARY;
    return {childReads ? read : write, _open_osfhandle(reinterpret_cast<intptr_t>(mine), flags),
            true};
}

streamEnds openStream(ChildStream kind, DWORD inherited) {
    if (kind == ChildStream::terminal) throw std::runtime_error("no pseudo-terminal on Windows");
    if (kind == ChildStream::capture) return openPipe(false);
    return {GetStdHandle(inherited), -1, false};
}

// Reads what is waiting on `fd` into `into`: 1 something read, 0 nothing there, -1 the end (the
// descriptor is then closed).
int readAvailable(int& fd, std::string& into) {
    if (fd < 0) return -1;
    DWORD waiting = 0;
    if (!PeekNamedPipe(osHandle(fd), nullptr, 0, nullptr, &waiting, nullptr)) {
        closeFd(fd);
        return -1;
    }
    if (waiting == 0) return 0;
    char chunk[4096];
    const int got = _read(fd, chunk, waiting < sizeof chunk ? waiting : sizeof chunk);
    if (got <= 0) {
        closeFd(fd);
        return -1;
    }
    into.append(chunk, static_cast<std::size_t>(got));
    return 1;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, ChildOptions options) {
    if (arguments.empty()) throw std::runtime_error("no program to start");
    streamEnds in{GetStdHandle(STD_INPUT_HANDLE), -1, false};
    if (options.input) in = openPipe(true);
    const streamEnds out = openStream(options.out, STD_OUTPUT_HANDLE);
    const streamEnds err = openStream(options.err, STD_ERROR_HANDLE);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.child;
    startup.hStdOutput = out.child;
    startup.hStdError = err.child;
    std::string line = commandLineOf(arguments);
    std::string environment = environmentBlock(options.environment);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0,
                                        environment.empty() ? nullptr : &environment[0], nullptr,
                                        &startup, &process) != 0;
    const DWORD error = GetLastError();
    for (const streamEnds& ends : {in, out, err})
        if (ends.owned) CloseHandle(ends.child);
    toChild_ = in.parent;
    fromOut_ = out.parent;
    fromErr_ = err.parent;
    if (!started) {
        closeInput();
        closeOutput();
        closeFd(fromErr_);
        throw std::runtime_error("cannot start " + arguments[0] + ": error " +
                                 std::to_string(error));
    }
    CloseHandle(process.hThread);
    process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    pid_ = static_cast<int>(process.dwProcessId);
}

ChildProcess::~ChildProcess() {
    if (running()) stop(SIGKILL, 0);
    closeInput();
    closeOutput();
    closeFd(fromErr_);
    if (process_) CloseHandle(reinterpret_cast<HANDLE>(process_));
}

void ChildProcess::closeInput() { closeFd(toChild_); }
void ChildProcess::closeOutput() { closeFd(fromOut_); }

bool ChildProcess::write(const std::string& text) {
    std::size_t done = 0;
    while (toChild_ >= 0 && done < text.size()) {
        const int put =
            _write(toChild_, text.data() + done, static_cast<unsigned>(text.size() - done));
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return toChild_ >= 0;
}

// Reads both streams until something comes or `waitMs` passes; false when nothing came.
bool ChildProcess::collect(int waitMs) {
    const std::int64_t deadline = nowMs() + waitMs;
    for (;;) {
        const int out = readAvailable(fromOut_, out_);
        const int err = readAvailable(fromErr_, err_);
        if (out == 1 || err == 1) return true;
        if (nowMs() >= deadline) return false;
        Sleep(2);
    }
}

void ChildProcess::drain() {
    while (collect(0)) {
    }
}

bool ChildProcess::readLine(std::string& line, int timeoutMs) {
    const std::int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        const auto end = out_.find('\n');
        if (end != std::string::npos) {
            line = out_.substr(0, end > 0 && out_[end - 1] == '\r' ? end - 1 : end);
            out_.erase(0, end + 1);
            return true;
        }
        if (fromOut_ < 0 || nowMs() >= deadline) return false;
        if (readAvailable(fromOut_, out_) == 0) Sleep(2);
    }
}

bool ChildProcess::reap(ChildResult& result, bool block) {
    HANDLE process = reinterpret_cast<HANDLE>(process_);
    if (WaitForSingleObject(process, block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    process_ = 0;
    pid_ = -1;
    if ((code & 0xFFFF0000u) == kEndedMark)
        result.signal = static_cast<int>(code & 0xFFFF);
    else
        result.status = static_cast<int>(code);
    drain();
    result.out = withLineFeeds(out_);
    result.err = withLineFeeds(err_);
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
            TerminateProcess(reinterpret_cast<HANDLE>(process_), kEndedMark | SIGKILL);
            reap(result, true);
            result.timedOut = true;
            return result;
        }
        collect(5);
    }
    return result;
}

ChildResult ChildProcess::stop(int signal, int) {
    if (!running()) return {};
    // No signal reaches a Windows program: it is ended at once, reporting the one asked for.
    TerminateProcess(reinterpret_cast<HANDLE>(process_), kEndedMark | static_cast<DWORD>(signal));
    ChildResult result;
    reap(result, true);
    return result;
}

ChildResult runChild(std::vector<std::string> arguments, ChildOptions options, int timeoutMs) {
    ChildProcess child(std::move(arguments), std::move(options));
    child.closeInput();
    return child.wait(timeoutMs);
}

}  // namespace k2test
