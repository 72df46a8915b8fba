// Catching the driver's standard output on Windows (see output_capture.h): standard output is
// moved onto a temporary file that the system deletes when it is closed, and read back with LF
// line ends.
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "output_capture.h"

namespace kestrel2_tool {
namespace {

// A temporary file, deleted when closed, as a C runtime descriptor; -1 when none can be made.
int anonymousFile() {
    char folder[MAX_PATH + 1];
    char name[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder || GetTempFileNameA(folder, "k2o", 0, name) == 0)
        return -1;
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(name);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (fd < 0) CloseHandle(file);
    return fd;
}

}  // namespace

output_capture::output_capture() {
    if (std::fflush(stdout) != 0) return;
    file_ = anonymousFile();
    saved_ = file_ < 0 ? -1 : _dup(_fileno(stdout));
    if (saved_ >= 0) screen_ = _fdopen(saved_, "w");
    if (!screen_ || _dup2(file_, _fileno(stdout)) < 0) {
        if (screen_)
            std::fclose(screen_);  // closes saved_ too
        else if (saved_ >= 0)
            _close(saved_);
        if (file_ >= 0) _close(file_);
        screen_ = nullptr;
        saved_ = file_ = -1;
    }
}

output_capture::~output_capture() { finish(); }

std::string output_capture::finish() {
    if (file_ < 0) return {};
    std::string text;
    // What the driver left in the stdio buffer belongs to the capture too.
    std::fflush(stdout);
    std::fflush(screen_);
    _dup2(saved_, _fileno(stdout));
    if (_lseek(file_, 0, SEEK_SET) == 0) {
        char buffer[4096];
        int got = 0;
        while ((got = _read(file_, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    }
    _close(file_);
    std::fclose(screen_);
    file_ = saved_ = -1;
    screen_ = nullptr;
    // Standard output is in text mode: the driver's lines came with CR LF.
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace kestrel2_tool
