// The process-wide texts that firmware resolution starts from: the module directory (where the
// firmware images, interface modules and FPGA images lie, next to the driver's own file) and the
// default main file name that EMU_connect passes. Both are set by the library's load step and
// read without a lock afterwards; the load step runs before any other operation.
#pragma once

#include <string>

namespace ZK_CORE::DTC {

// The module directory text: "." until the load step found the driver's file, then that file's
// directory (never ending with a separator).
const char* moduleDirectoryText();
// "gwind10.out" until the load step found the driver's file, then "kestrel.out".
const char* defaultMainFileName();

// The load step's use of the driver's own file name: takes the text before its last separator
// (on this platform '/'; '\\' and a drive's ':' where they separate paths) as the module
// directory and switches the default main file name. The first character is never taken as a
// separator. Answers false, changing nothing, for a null name or one without a separator.
bool takeModuleFileName(const char* fileName);

// The directory of the driver's module: the module directory text on the first call; while that
// is ".", looked up from the file that holds this code (tried again on every call until found).
std::string moduleDirectory();

}  // namespace ZK_CORE::DTC
