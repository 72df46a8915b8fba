// Catching the driver's standard output on POSIX (see output_capture.h).
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "output_capture.h"

namespace kestrel2_tool {
namespace {

// An unlinked temporary file, or -1.
int anonymousFile() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrel2-out-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd >= 0) unlink(name.data());
    return fd;
}

}  // namespace

output_capture::output_capture() {
    if (std::fflush(stdout) != 0) return;
    file_ = anonymousFile();
    saved_ = file_ < 0 ? -1 : dup(STDOUT_FILENO);
    if (saved_ >= 0) screen_ = fdopen(saved_, "w");
    if (!screen_ || dup2(file_, STDOUT_FILENO) < 0) {
        if (screen_)
            std::fclose(screen_);  // closes saved_ too
        else if (saved_ >= 0)
            close(saved_);
        if (file_ >= 0) close(file_);
        screen_ = nullptr;
        saved_ = file_ = -1;
    }
}

output_capture::~output_capture() { finish(); }

std::string output_capture::finish() {
    if (file_ < 0) return {};
    std::string text;
    // What the driver left in the stdio buffer belongs to the capture too.
    std::fflush(stdout);
    std::fflush(screen_);
    dup2(saved_, STDOUT_FILENO);
    if (lseek(file_, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(file_, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    }
    close(file_);
    std::fclose(screen_);
    file_ = saved_ = -1;
    screen_ = nullptr;
    return text;
}

}  // namespace kestrel2_tool
