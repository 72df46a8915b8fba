// POSIX calls for the Windows test build (see posix_calls.h). setenv and unsetenv change both the
// C runtime's copy of the environment and the process's own, which GetTempPathA and child
// processes read.
#include "support/win32/posix_calls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <direct.h>
#include <windows.h>

namespace {

int setBoth(const char* name, const char* value) {
    // An empty value removes the name from the C runtime's copy; the process's own keeps it.
    if (_putenv_s(name, value) != 0) return -1;
    return SetEnvironmentVariableA(name, *value ? value : nullptr) ? 0 : -1;
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) {
    if (!name || !*name || std::strchr(name, '=') || !value) return -1;
    if (!overwrite && std::getenv(name)) return 0;
    if (setBoth(name, value) != 0) return -1;
    if (std::strcmp(name, "TMPDIR") == 0 && *value)
        return setBoth("TMP", value) == 0 && setBoth("TEMP", value) == 0 ? 0 : -1;
    return 0;
}

extern "C" int unsetenv(const char* name) {
    if (!name || !*name || std::strchr(name, '=')) return -1;
    return setBoth(name, "");
}

extern "C" int symlink(const char*, const char*) {
    errno = ENOSYS;
    return -1;
}

extern "C" int mkfifo(const char*, unsigned) {
    errno = ENOSYS;
    return -1;
}

int mkdir(const char* path, unsigned) { return _mkdir(path); }
