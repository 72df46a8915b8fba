// A child program for the child-process runner's own tests, the same on every platform:
//   child_helper args A B       prints "A|B|$K2_KEPT|$K2_REPLACED|$K2_ADDED", "to err" on standard
//                               error, and ends with status 3
//   child_helper flood N        writes N zero bytes on standard output, then N on standard error
//   child_helper sleep          prints "started", then sleeps 30 s
//   child_helper talk           prints "ready", answers each input line L with "got L", then
//                               sleeps 30 s
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void sleepLong() { std::this_thread::sleep_for(std::chrono::seconds(30)); }

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "args" && argc == 4) {
        std::printf("%s|%s|%s|%s|%s", argv[2], argv[3], variable("K2_KEPT"),
                    variable("K2_REPLACED"), variable("K2_ADDED"));
        std::fflush(stdout);
        std::fputs("to err", stderr);
        return 3;
    }
    if (mode == "flood" && argc == 3) {
        const std::vector<char> zeros(std::strtoul(argv[2], nullptr, 10), '\0');
        std::fwrite(zeros.data(), 1, zeros.size(), stdout);
        std::fflush(stdout);
        std::fwrite(zeros.data(), 1, zeros.size(), stderr);
        return 0;
    }
    if (mode == "sleep") {
        std::fputs("started", stdout);
        std::fflush(stdout);
        sleepLong();
        return 0;
    }
    if (mode == "talk") {
        std::cout << "ready" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::cout << "got " << line << std::endl;
        }
        sleepLong();
        return 0;
    }
    std::fputs("usage: child_helper args A B | flood N | sleep | talk\n", stderr);
    return 2;
}
