// The module directory and the default main file name (see module_directory.h).
#include "frontend/module_directory.h"

#include "platform/platform.h"

namespace ZK_CORE::DTC {
namespace {

// Longest directory text that the lookup of the driver's own file accepts.
constexpr size_t kMaxDirectory = 4096;

// Function-local, so that the library's load step may set them before this file's own objects
// would have been built.
std::string& directoryText() {
    static std::string text = ".";
    return text;
}
std::string& cachedDirectory() {
    static std::string text;
    return text;
}
const char* mainFileName = "gwind10.out";
bool cached = false;

// Whether `c` ends a directory name in a path of this platform.
bool isSeparator(char c) {
    if (c == platform::kPathSeparator || c == '/') return true;
    // Backslashes and drive letters separate only where the platform's separator is '\\'.
    return platform::kPathSeparator == '\\' && c == '\\';
}

bool isDriveMark(char c) { return platform::kPathSeparator == '\\' && c == ':'; }

}  // namespace

const char* moduleDirectoryText() { return directoryText().c_str(); }

const char* defaultMainFileName() { return mainFileName; }

bool takeModuleFileName(const char* fileName) {
    if (!fileName) return false;
    const std::string name = fileName;
    for (size_t i = name.size(); i-- > 1;) {
        if (isSeparator(name[i])) {
            directoryText() = name.substr(0, i);
        } else if (isDriveMark(name[i])) {
            directoryText() = name.substr(0, i + 1);
        } else {
            continue;
        }
        mainFileName = "kestrel.out";
        return true;
    }
    return false;
}

std::string moduleDirectory() {
    std::string& directory = cachedDirectory();
    if (!cached) {
        directory = directoryText();
        cached = true;
    }
    if (directory == ".") {
        const std::string own =
            platform::modulePathOf(reinterpret_cast<const void*>(&moduleDirectory));
        const size_t last = own.find_last_of(platform::kPathSeparator);
        if (last != std::string::npos && last < kMaxDirectory) directory = own.substr(0, last);
    }
    return directory;
}

}  // namespace ZK_CORE::DTC
