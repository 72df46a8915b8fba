// Why a host file cannot be read, in the system's words, for the tool's failure texts (the
// loader's "Open failed on file PATH" names no reason). Thread-safe.
#pragma once

#include <string>

namespace kestrel2_tool {

// Empty when `path` is a regular file that opens for reading; otherwise the reason, such as
// "No such file or directory", "Permission denied" or "not a regular file".
std::string unreadableReason(const std::string& path);

}  // namespace kestrel2_tool
