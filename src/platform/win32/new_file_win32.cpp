// A new file or folder made exclusively on Windows (see new_file.h).
#include <cerrno>
#include <cstring>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/new_file.h"

namespace ZK_CORE::platform {

bool createNewFile(const std::string& path, std::string& error) {
    const int fd =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (_close(fd) != 0) {
        error = std::strerror(errno);
        _unlink(path.c_str());
        return false;
    }
    return true;
}

bool createNewFolder(const std::string& path) { return _mkdir(path.c_str()) == 0; }

}  // namespace ZK_CORE::platform
