// The POSIX calls that the tests use and the C runtime of Windows lacks, for the Windows test
// build, which includes this header in every test source: the environment (the runtime has only
// _putenv_s), mkdir with a mode, and symlink.
#pragma once

#include <signal.h>

// The signal numbers of POSIX that the tests name; Windows programs receive none of them, but the
// test support reports a forced end as SIGKILL.
#ifndef SIGKILL
#define SIGKILL 9
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Sets `name` to `value` (kept when `overwrite` is 0 and the name is set); answers 0, or -1.
// The user's temporary directory is named by TMPDIR on POSIX and by TMP (then TEMP) on Windows:
// setting TMPDIR sets those two as well, so that a test's private temporary directory holds what
// the driver writes there.
int setenv(const char* name, const char* value, int overwrite);
// Removes `name`; answers 0, or -1.
int unsetenv(const char* name);
// Windows gives symbolic links only to privileged users: always fails (-1, errno ENOSYS). Tests
// about links are POSIX-only.
int symlink(const char* target, const char* link);
// Windows has no named pipes in the file system: always fails (-1, errno ENOSYS).
int mkfifo(const char* path, unsigned mode);

#ifdef __cplusplus
}

// mkdir with a POSIX mode, which Windows folders do not have: the mode is not used.
int mkdir(const char* path, unsigned mode);
#endif
