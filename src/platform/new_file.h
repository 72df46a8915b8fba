// Making a new file or folder that did not exist before, for the kestrel2 tool's replacement files
// (an upload writes beside its target and renames over it) and the tests' planted folders.
// Tool-only: it lives in the k2_platform_tool target, which the library does not link. The POSIX
// half opens with O_EXCL and O_NOFOLLOW (a planted link is refused, not followed), the win32 half
// with _O_EXCL; a folder is made with mkdir (_mkdir). Thread-safe.
#pragma once

#include <string>

namespace ZK_CORE::platform {

// Makes `path` as a new empty file, readable and writable by the user (and as the umask allows);
// false with the system's reason in `error` when it exists already or cannot be made.
bool createNewFile(const std::string& path, std::string& error);
// Makes `path` as a new folder that only the user may read, write and search (mode 0700 on POSIX;
// Windows folders have no mode); false when it exists already or cannot be made.
bool createNewFolder(const std::string& path);

}  // namespace ZK_CORE::platform
