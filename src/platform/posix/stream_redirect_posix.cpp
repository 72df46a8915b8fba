// Moving a standard stream on POSIX (see stream_redirect.h).
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/stream_redirect.h"

namespace ZK_CORE::platform {

int descriptorOf(std::FILE* stream) { return fileno(stream); }

int duplicateDescriptor(int descriptor) { return dup(descriptor); }

bool redirectDescriptor(int from, int onto) { return dup2(from, onto) >= 0; }

void closeDescriptor(int descriptor) { close(descriptor); }

std::FILE* writingStream(int descriptor) { return fdopen(descriptor, "w"); }

int anonymousFile() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrel2-out-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) unlink(name.data());
    return fd;
}

std::string writtenText(int descriptor) {
    std::string text;
    if (lseek(descriptor, 0, SEEK_SET) != 0) return text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    return text;
}

}  // namespace ZK_CORE::platform
