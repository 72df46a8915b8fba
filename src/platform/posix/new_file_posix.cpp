// A new file or folder made exclusively on POSIX (see new_file.h).
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/new_file.h"

namespace ZK_CORE::platform {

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

bool createNewFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

}  // namespace ZK_CORE::platform
