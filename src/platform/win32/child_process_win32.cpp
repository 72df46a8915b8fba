// A child process on Windows (see child_process.h): CreateProcessA with anonymous pipes, read by
// polling them (they cannot be waited on). A signal ends the child with TerminateProcess, its exit
// code marking the signal that was asked for.
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/child_process.h"
#include "platform/socket.h"

namespace ZK_CORE::platform {
namespace {

// The exit code of a child that was ended here, with the signal asked for in its low bits.
constexpr DWORD kEndedMark = 0x4B320000;

void closeFd(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
}

HANDLE osHandle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The environment block of NUL-ended entries; empty when there is nothing to override (the child
// inherits).
std::string environmentBlock(const std::vector<std::string>& overrides) {
    if (overrides.empty()) return {};
    std::string block;
    for (const std::string& entry : environmentWith(overrides, true)) block += entry + '\0';
    return block + '\0';
}

// One stream: the child's end (inheritable) and the caller's end as a C runtime descriptor.
struct streamEnds {
    HANDLE child = nullptr;
    int parent = -1;
    bool owned = false;  // the child's end is ours to close after the start
};

bool openPipe(bool childReads, streamEnds& ends, std::string& error) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) {
        error = "error " + std::to_string(GetLastError());
        return false;
    }
    HANDLE mine = childReads ? write : read;
    SetHandleInformation(mine, HANDLE_FLAG_INHERIT, 0);
    const int flags = (childReads ? _O_WRONLY : _O_RDONLY) | _O_BINARY;
    ends = {childReads ? read : write, _open_osfhandle(reinterpret_cast<intptr_t>(mine), flags),
            true};
    return true;
}

bool openStream(ChildStream kind, DWORD inherited, streamEnds& ends, std::string& error) {
    if (kind == ChildStream::terminal) {
        error = "no pseudo-terminal on Windows";
        return false;
    }
    if (kind == ChildStream::pipe) return openPipe(false, ends, error);
    ends = {GetStdHandle(inherited), -1, false};
    return true;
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

bool ChildProcess::start(const std::vector<std::string>& arguments, const ChildOptions& options,
                         std::string& error) {
    if (arguments.empty()) {
        error = "no program to start";
        return false;
    }
    streamEnds ends[3] = {{GetStdHandle(STD_INPUT_HANDLE), -1, false}, {}, {}};
    const bool opened = (!options.input || openPipe(true, ends[0], error)) &&
                        openStream(options.output, STD_OUTPUT_HANDLE, ends[1], error) &&
                        openStream(options.error, STD_ERROR_HANDLE, ends[2], error);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ends[0].child;
    startup.hStdOutput = ends[1].child;
    startup.hStdError = ends[2].child;
    std::string line = commandLineOf(arguments);
    std::string environment = environmentBlock(options.environment);
    PROCESS_INFORMATION process{};
    const bool started = opened && CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0,
                                                  environment.empty() ? nullptr : &environment[0],
                                                  nullptr, &startup, &process) != 0;
    const DWORD reason = GetLastError();
    for (const streamEnds& stream : ends)
        if (stream.owned) CloseHandle(stream.child);
    toChild_ = ends[0].parent;
    fromOut_ = ends[1].parent;
    fromErr_ = ends[2].parent;
    if (opened && !started) error = "error " + std::to_string(reason);
    if (!started) {
        error = "cannot start " + arguments[0] + ": " + error;
        closeAll();
        return false;
    }
    CloseHandle(process.hThread);
    handle_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    id_ = static_cast<int>(process.dwProcessId);
    return true;
}

void ChildProcess::closeInput() { closeFd(toChild_); }
void ChildProcess::closeOutput() { closeFd(fromOut_); }
void ChildProcess::closeErrors() { closeFd(fromErr_); }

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

bool ChildProcess::collect(int waitMs) {
    const std::int64_t deadline = monotonicMilliseconds() + waitMs;
    for (;;) {
        const int out = readAvailable(fromOut_, out_);
        const int err = readAvailable(fromErr_, err_);
        if (out == 1 || err == 1) return true;
        if (monotonicMilliseconds() >= deadline) return false;
        Sleep(2);
    }
}

bool ChildProcess::reap(ChildEnd& end, bool block) {
    if (!running()) return false;
    HANDLE process = reinterpret_cast<HANDLE>(handle_);
    if (WaitForSingleObject(process, block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    const bool known = GetExitCodeProcess(process, &code) != 0;
    CloseHandle(process);
    handle_ = 0;
    id_ = -1;
    end = {};
    if (known && (code & 0xFFFF0000u) == kEndedMark)
        end.signal = static_cast<int>(code & 0xFFFF);
    else if (known)
        end.status = static_cast<int>(code);
    return true;
}

void ChildProcess::signal(int signal) {
    // No signal reaches a Windows program: it is ended at once, reporting the one asked for.
    if (running())
        TerminateProcess(reinterpret_cast<HANDLE>(handle_),
                         kEndedMark | static_cast<DWORD>(signal));
}

std::string withLineFeeds(const std::string& text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace ZK_CORE::platform
