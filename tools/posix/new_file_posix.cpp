// A new file made exclusively on POSIX (see replacement_file.h).
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "replacement_file.h"

namespace kestrel2_tool {

bool createNewFile(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (close(fd) != 0) {
        error = std::strerror(errno);
        unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace kestrel2_tool
