// Firmware resolution (see firmware_resolution.h).
#include "frontend/firmware_resolution.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/module_directory.h"
#include "platform/env.h"
#include "platform/platform.h"

namespace ZK_CORE::DTC {
namespace {

// Derives the connection text by finding the main name inside the emulator name, both lower-cased
// so that case does not matter, then tries up to three firmware files and keeps the first that
// opens. For example, kestrel.out with \\.\KESTREL0 gives the main name kestrel, the remainder 0
// and the text kestrel:0.
std::string lowerCase(const char* text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Copies `text` with its terminating zero when it fits a resolve buffer.
bool fitInto(char* buffer, const std::string& text) {
    // At most 511 characters fit, which leaves the last byte for the terminating zero.
    if (text.size() >= kResolveBufferSize) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Only a regular file counts: the open of a named pipe without a writer would wait for ever,
// and a folder or device is no firmware image. Such a candidate is skipped like a missing one.
bool opensForReading(const std::string& path) {
    uint64_t size = 0;
    std::FILE* file = platform::env().openRegularFile(path.c_str(), size);
    if (!file) return false;
    return std::fclose(file) == 0;
}

void printInvalidNames(const char* emuname, const char* mainname) {
    std::printf("Invalid or unexpected parameter value: %s=%s, %s=%s\n", "emuname", emuname,
                "mainname", mainname);
}

}  // namespace

bool resolveFirmware(const char* emuname, const char* mainname, char* connectionText,
                     char* firmwarePath) {
    if (!emuname || !mainname || !connectionText || !firmwarePath) return false;
    connectionText[0] = '\0';
    firmwarePath[0] = '\0';
    std::string main = lowerCase(mainname);
    const std::string emulator = lowerCase(emuname);
    // Without ".out" in the name, find answers npos and substr keeps the whole name.
    main = main.substr(0, main.find(".out"));
    const size_t found = emulator.find(main);
    if (found == std::string::npos ||
        !fitInto(connectionText, main + ":" + emulator.substr(found + main.size()))) {
        printInvalidNames(emuname, mainname);
        return false;
    }
    const std::string directory = std::string(moduleDirectoryText()) + platform::kPathSeparator;
    // From most to least specific: the main name xstrel2b tries xstrel2b.out, then xstrel2.out,
    // then kestrel2.out.
    const std::string candidates[] = {
        directory + main + ".out",
        directory + main.substr(0, main.find("strel2")) + "strel2.out",
        directory + "kestrel2.out",
    };
    for (const std::string& candidate : candidates) {
        // The length is tested before the file is opened, so the copy into firmwarePath that
        // follows cannot fail for lack of room.
        if (candidate.size() < kResolveBufferSize && opensForReading(candidate)) {
            return fitInto(firmwarePath, candidate);
        }
    }
    std::printf("Unable to open file %s\n", candidates[2].c_str());
    return false;
}

}  // namespace ZK_CORE::DTC
