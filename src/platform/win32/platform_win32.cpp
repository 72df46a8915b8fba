// Windows half of the operating-system layer (see platform.h): the kernel functions of the
// 32-bit driver DLL.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/error_text.h"

namespace ZK_CORE::platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The loader wants backslashes; paths made by callers may hold either separator.
std::string withBackslashes(const char* path) {
    std::string result = path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}

bool isPlainFileName(const char* name) {
    for (const char* c = name; *c; ++c)
        if (isSeparator(*c) || *c == ':') return false;
    return true;
}

bool isRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// `name` in the folder of the module that holds this code, when it is a plain file name and
// such a file exists there; else empty.
std::string besideOwnModule(const char* name) {
    if (!name || !*name || !isPlainFileName(name)) return {};
    const std::string own = modulePathOf(reinterpret_cast<const void*>(&besideOwnModule));
    const size_t separator = own.find_last_of("\\/");
    if (separator == std::string::npos) return {};
    std::string candidate = own.substr(0, separator + 1) + name;
    return isRegularFile(candidate) ? candidate : std::string();
}

}  // namespace

void* loadLibrary(const char* name, std::string& error, int& errorNumber) {
    errorNumber = 0;
    if (!name || !*name) {
        error = "no library name";
        return nullptr;
    }
    const std::string beside = besideOwnModule(name);
    const std::string path = beside.empty() ? withBackslashes(name) : beside;
    // A missing file or dependency is an answer for the caller, not a dialog box for the user.
    DWORD previousMode = 0;
    const bool modeSet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode) != 0;
    // A library named by a full path finds the libraries it depends on in its own folder first
    // (the thread runtime beside the driver and the adapter), not only in the program's.
    const bool fullPath =
        path.size() > 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
    HMODULE module = fullPath ? LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                              : LoadLibraryA(path.c_str());
    const DWORD code = module ? 0 : GetLastError();
    if (modeSet) SetThreadErrorMode(previousMode, nullptr);
    if (!module) {
        errorNumber = static_cast<int>(code);
        error = systemErrorText(code);
    }
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* library, const char* name, std::string& error) {
    if (!library || !name) {
        error = "no library or no symbol name";
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
    if (!symbol) {
        const DWORD code = GetLastError();
        error = "error " + std::to_string(code) + ": " + systemErrorText(code);
        return nullptr;
    }
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(symbol));
}

// Windows has no global symbol scope: what comes closest is a definition that the program itself
// exports under the name.
void* globalSymbol(const char* name) {
    if (!name) return nullptr;
    FARPROC symbol = GetProcAddress(GetModuleHandleA(nullptr), name);
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(symbol));
}

namespace {

// True when `size` bytes at `address` lie in one committed, readable region.
bool readable(const void* address, std::size_t size) {
    MEMORY_BASIC_INFORMATION region{};
    if (!address || VirtualQuery(address, &region, sizeof region) == 0) return false;
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    if (region.State != MEM_COMMIT || (region.Protect & kReadable) == 0 ||
        (region.Protect & PAGE_GUARD) != 0)
        return false;
    const auto* end = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    return static_cast<std::size_t>(end - static_cast<const char*>(address)) >= size;
}

}  // namespace

void* importStubTarget(const void* code) {
    // The caller is about to call `code`, so its first bytes are readable code; the rest of a
    // stub and its slot are looked at only once those bytes are FF 25, the indirect jump.
    const auto* bytes = static_cast<const unsigned char*>(code);
    if (!bytes || bytes[0] != 0xFF || bytes[1] != 0x25 || !readable(bytes, 6)) return nullptr;
    std::uint32_t operand = 0;
    std::memcpy(&operand, bytes + 2, sizeof operand);
#ifdef _WIN64
    const unsigned char* slot = bytes + 6 + static_cast<std::int32_t>(operand);  // relative
#else
    const auto* slot = reinterpret_cast<const unsigned char*>(std::uintptr_t{operand});
#endif
    if (!readable(slot, sizeof(void*))) return nullptr;
    void* target = nullptr;
    std::memcpy(&target, slot, sizeof target);
    return target;
}

void keepThreadRuntimeLoaded() {
    // The runtime keeps a TLS index and handles for each thread it has seen, and gives them back
    // only when that thread ends: loaded and unloaded with the DLLs, it lost them at every unload
    // (a TLS index per load ended the host process after about 1,085 loads). Pinned, it is set
    // up once per process. Nothing to do when the runtime is linked in statically.
    HMODULE runtime = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "libwinpthread-1.dll", &runtime);
}

void freeLibrary(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string modulePathOf(const void* address) {
    MEMORY_BASIC_INFORMATION region{};
    if (!address || VirtualQuery(address, &region, sizeof region) == 0 || !region.AllocationBase)
        return {};
    HMODULE module = static_cast<HMODULE>(region.AllocationBase);
    // Paths may be longer than MAX_PATH; the answer is cut to the buffer when it does not fit.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

std::string temporaryDirectory() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return {};
    std::string path(buffer, length);
    if (!isSeparator(path.back())) path += kPathSeparator;
    return path;
}

bool makePrivateDirectory(const std::string& path, std::string& reason) {
    reason.clear();
    if (path.empty()) {
        reason = "has no name";
        return false;
    }
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    // ERROR_ALREADY_EXISTS (183) is accepted only for a real directory: a file of that name, or
    // a link or junction planted there, does not count.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        reason = systemErrorText(error);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = systemErrorText(GetLastError());
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = "is a link";
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        reason = "is not a folder";
    }
    return reason.empty();
}

bool makePrivateDirectory(const std::string& path) {
    std::string reason;
    return makePrivateDirectory(path, reason);
}

std::string userFolderSuffix() { return {}; }

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool removeDirectory(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

uint32_t processId() { return GetCurrentProcessId(); }

uint32_t threadId() { return GetCurrentThreadId(); }

LocalTime localTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                     now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

std::FILE* openSharedFile(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    return _fsopen(name, mode, _SH_DENYNO);
}

std::FILE* openPrivateFile(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    // A link or junction planted under the name is not followed.
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return nullptr;
    return _fsopen(name, mode, _SH_DENYNO);
}

std::FILE* openRegularFile(const char* name, uint64_t& size) {
    size = 0;
    if (!name) return nullptr;
    // A folder does not open this way, and a device or pipe is not a disk file.
    HANDLE file =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER length{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (!stream) {
        _close(fd);
        return nullptr;
    }
    size = static_cast<uint64_t>(length.QuadPart);
    return stream;
}

void debugOutput(const char* text) {
    if (!text) return;
    OutputDebugStringA(text);
    static const bool enabled = std::getenv("KESTREL2_DEBUG_OUTPUT") != nullptr;
    if (enabled) std::fputs(text, stderr);
}

}  // namespace ZK_CORE::platform
