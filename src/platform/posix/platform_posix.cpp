// POSIX half of the operating-system layer (see platform.h).
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"

namespace ZK_CORE::platform {

namespace {

// `name` in the folder of the module that holds this code, when it is a plain file name and
// such a file exists there; else empty.
std::string besideOwnModule(const char* name) {
    if (!name || !*name || std::strchr(name, '/')) return {};
    const std::string own = modulePathOf(reinterpret_cast<const void*>(&besideOwnModule));
    const size_t slash = own.rfind('/');
    if (slash == std::string::npos) return {};
    std::string candidate = own.substr(0, slash + 1) + name;
    struct stat st {};
    return stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? candidate : std::string();
}

}  // namespace

void* loadLibrary(const char* name, std::string& error, int& errorNumber) {
    // Libraries loaded by file name are looked for next to the driver first, then by the
    // loader's normal search (which does not reliably see the driver's own run path).
    const std::string beside = besideOwnModule(name);
    errno = 0;
    void* handle = dlopen(beside.empty() ? name : beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    errorNumber = handle ? 0 : errno;
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "unknown loader error";
    }
    return handle;
}

// Looked up through the main program's handle: RTLD_DEFAULT from inside a library linked
// -Bsymbolic would search that library first and find its own definition.
void* globalSymbol(const char* name) {
    if (!name) return nullptr;
    void* program = dlopen(nullptr, RTLD_NOW);
    if (!program) return nullptr;
    void* symbol = dlsym(program, name);
    dlclose(program);
    return symbol;
}

void* importStubTarget(const void*) { return nullptr; }

void keepThreadRuntimeLoaded() {}

void* findSymbol(void* library, const char* name, std::string& error) {
    if (!library || !name) {
        error = "no library or no symbol name";
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) {
        const char* text = dlerror();
        error = text ? text : "symbol is null";
    }
    return symbol;
}

void freeLibrary(void* library) {
    if (library) dlclose(library);
}

std::string modulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    if (path.empty() || path.front() == '/') return path;
    // The main program may be reported by the name it was started with: make it absolute.
    char resolved[4096];
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;
}

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    if (path.back() != kPathSeparator) path += kPathSeparator;
    return path;
}

bool makePrivateDirectory(const std::string& path, std::string& reason) {
    reason.clear();
    if (path.empty()) {
        reason = "has no name";
        return false;
    }
    if (mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        reason = "is a link";
    } else if (!S_ISDIR(st.st_mode)) {
        reason = "is not a folder";
    } else if (st.st_uid != geteuid()) {
        reason = "is owned by another user";
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "may be written by its group or others";
    }
    return reason.empty();
}

bool makePrivateDirectory(const std::string& path) {
    std::string reason;
    return makePrivateDirectory(path, reason);
}

std::string userFolderSuffix() {
    char digits[24];
    std::snprintf(digits, sizeof digits, "-%lu", static_cast<unsigned long>(geteuid()));
    return digits;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool removeDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

uint32_t threadId() {
    static std::atomic<uint32_t> next{1};
    thread_local const uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

LocalTime localTime() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Log lines ask many times a second; the calendar fields change only with the second.
    thread_local time_t cachedSecond = -1;
    thread_local struct tm parts {};
    if (now.tv_sec != cachedSecond) {
        time_t seconds = now.tv_sec;
        localtime_r(&seconds, &parts);
        cachedSecond = seconds;
    }
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_wday,        parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,
                     parts.tm_sec,         static_cast<int>(now.tv_nsec / 1000000)};
}

void sleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::FILE* openSharedFile(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    return std::fopen(name, mode);
}

namespace {

// The open(2) flags of a standard mode text ("r", "w+", "ab" ...); -1 for a text that is none.
int flagsOfMode(const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            return update ? O_RDWR : O_RDONLY;
        case 'w':
            return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return -1;
    }
}

// A stream over `fd` with `mode`; closes the descriptor when no stream can be made.
std::FILE* streamOver(int fd, const char* mode) {
    std::FILE* stream = fdopen(fd, mode);
    if (!stream) close(fd);
    return stream;
}

}  // namespace

std::FILE* openPrivateFile(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    const int flags = flagsOfMode(mode);
    if (flags < 0) return nullptr;
    const int fd = open(name, flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return streamOver(fd, mode);
}

std::FILE* openRegularFile(const char* name, uint64_t& size) {
    size = 0;
    if (!name) return nullptr;
    // Without O_NONBLOCK the open of a pipe would wait for a writer.
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    size = static_cast<uint64_t>(st.st_size);
    return streamOver(fd, "rb");
}

void debugOutput(const char* text) {
    static const bool enabled = std::getenv("KESTREL2_DEBUG_OUTPUT") != nullptr;
    if (enabled && text) std::fputs(text, stderr);
}

}  // namespace ZK_CORE::platform
