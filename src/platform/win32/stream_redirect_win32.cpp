// Moving a standard stream on Windows (see stream_redirect.h): the C runtime's descriptor calls,
// and a temporary file that the system deletes when it is closed.
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/stream_redirect.h"

namespace ZK_CORE::platform {

int descriptorOf(std::FILE* stream) { return _fileno(stream); }

int duplicateDescriptor(int descriptor) { return _dup(descriptor); }

bool redirectDescriptor(int from, int onto) { return _dup2(from, onto) >= 0; }

void closeDescriptor(int descriptor) { _close(descriptor); }

std::FILE* writingStream(int descriptor) { return _fdopen(descriptor, "w"); }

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

std::string writtenText(int descriptor) {
    std::string text;
    if (_lseek(descriptor, 0, SEEK_SET) != 0) return text;
    char buffer[4096];
    int got = 0;
    while ((got = _read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace ZK_CORE::platform
