// The operating-system layer: every call into the operating system that the driver makes goes
// through these functions. posix/ holds the Linux half; a win32/ half implements the same header
// with the Windows kernel functions. All functions are thread-safe and never throw.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ZK_CORE::platform {

#ifdef _WIN32
// Separator of the host's paths.
constexpr char kPathSeparator = '\\';
// File name suffix of loadable libraries.
constexpr const char* kLibrarySuffix = ".dll";
#else
constexpr char kPathSeparator = '/';
constexpr const char* kLibrarySuffix = ".so";
#endif

// Loads a library by file name or path; answers its handle, or null with a reason in `error`
// (the loader's own text). A plain file name is looked for next to the module that holds the
// driver first, then by the loader's normal search. `errorNumber` receives the system's error
// number (errno where the POSIX loader set it, GetLastError on Windows), else 0.
void* loadLibrary(const char* name, std::string& error, int& errorNumber);
// Answers the address of an exported symbol, or null with the loader's text in `error`.
void* findSymbol(void* library, const char* name, std::string& error);
// The address that the process's global lookup gives `name` (what a caller linked against the
// driver gets for it, which in an executable that is not position-independent is the executable's
// own entry for it, not the driver's function); null when nothing in the global scope defines it.
void* globalSymbol(const char* name);
// The function that an import stub at `code` jumps to, or null when `code` is no such stub. A
// Windows program that declares a DLL's function without dllimport takes the address of a stub
// of its own, `jmp dword ptr [slot]` through its import address table; the answer is the slot's
// value, the DLL's function. Always null on POSIX, where globalSymbol answers what such a caller
// sees.
void* importStubTarget(const void* code);
// Keeps the thread runtime that the DLLs share (libwinpthread-1.dll, which lies beside them on
// Windows) loaded for the rest of the process, so that loading and unloading a DLL of ours any
// number of times sets it up once. Called at the process attach of each DLL; nothing on POSIX.
void keepThreadRuntimeLoaded();
// Unloads a library loaded by loadLibrary; a null handle is ignored.
void freeLibrary(void* library);

// Full path of the loaded module (shared library or executable) that contains `address`;
// empty when it cannot be found.
std::string modulePathOf(const void* address);

// The user's temporary directory with a trailing separator: $TMPDIR when set and not empty,
// else /tmp/ (on Windows: GetTempPathA's answer). Empty when none can be obtained.
std::string temporaryDirectory();

// Creates a directory private to the user (mode 0700). Answers true when it was made, or when the
// path already is a real directory (not a link) owned by the user that neither its group nor
// others may write; false otherwise, since a shared temporary directory must not let another
// user redirect our files, and a folder others can write lets them plant links in it.
// On Windows the temporary directory is the user's own: an existing directory that is not a
// reparse point (link or junction) is accepted.
bool makePrivateDirectory(const std::string& path);
// As makePrivateDirectory; on refusal `reason` says why ("is owned by another user", "is a
// link", "may be written by its group or others", "is not a folder", or the system's text).
bool makePrivateDirectory(const std::string& path, std::string& reason);

// What this user's own fallback for a refused folder of the shared temporary directory adds to
// the folder's name: "-<user id>" on POSIX. Empty on Windows, whose temporary directory is the
// user's own and needs no fallback.
std::string userFolderSuffix();

// Removes a file; answers whether it was removed.
bool removeFile(const std::string& path);
// Removes an empty directory; answers whether it was removed.
bool removeDirectory(const std::string& path);

uint32_t processId();
// A non-zero number that identifies the calling thread for the life of the process.
uint32_t threadId();

struct LocalTime {
    int year;          // four digits
    int month;         // 1 to 12
    int dayOfWeek;     // 0 (Sunday) to 6
    int day;           // 1 to 31
    int hour;          // 0 to 23
    int minute;        // 0 to 59
    int second;        // 0 to 59
    int milliseconds;  // 0 to 999
};
// The current local wall-clock time with milliseconds.
LocalTime localTime();

void sleepMilliseconds(uint32_t milliseconds);

// Opens a file with a standard mode text, shared with other readers and writers; null on failure.
std::FILE* openSharedFile(const char* name, const char* mode);
// As openSharedFile, but a final symbolic link is not followed (the open fails): for the log and
// work files that the driver keeps in its own folders.
std::FILE* openPrivateFile(const char* name, const char* mode);
// Opens a regular file for binary reading, shared with other openers, and answers its size in
// `size`; null when it cannot be opened or is no regular file (a folder, a device, a pipe), so
// that a read of it can be bounded by its real size. Opening never waits (a pipe without writer).
std::FILE* openRegularFile(const char* name, uint64_t& size);

// Debug text for an attached debugger (OutputDebugStringA on Windows); also written to standard
// error when KESTREL2_DEBUG_OUTPUT is set.
void debugOutput(const char* text);

}  // namespace ZK_CORE::platform
