// Why a host file cannot be read (see file_reason.h).
#include "file_reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kestrel2_tool {

std::string unreadableReason(const std::string& path) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    if (std::filesystem::is_directory(status)) return "Is a directory";
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return "not a regular file";
    // A missing file or a refused one: the C library's words, the same on every system.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return errno ? std::strerror(errno) : "cannot be opened";
    std::fclose(file);
    return {};
}

}  // namespace kestrel2_tool
