// Making a new file that did not exist before, for the kestrel2 tool's replacement files (an
// upload writes beside its target and renames over it). Tool-only: it lives in the
// k2_platform_tool target, which the library does not link. The POSIX half opens with O_EXCL and
// O_NOFOLLOW (a planted link is refused, not followed), the win32 half with _O_EXCL. Thread-safe.
#pragma once

#include <string>

namespace ZK_CORE::platform {

// Makes `path` as a new empty file, readable and writable by the user (and as the umask allows);
// false with the system's reason in `error` when it exists already or cannot be made.
bool createNewFile(const std::string& path, std::string& error);

}  // namespace ZK_CORE::platform
