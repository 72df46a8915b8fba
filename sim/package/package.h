// Firmware packages as the DTC unpacks them: gzip-compressed tar archives (the ustar form) of
// regular files and directories. A member whose name is absolute or names "..", a link or any
// other special member makes the whole package unreadable, so nothing is unpacked outside the
// target directory. Pure functions; thread-safe. The tool reads packages with them too, to see
// what the DTC will find in one before it is sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtcsim {

struct PackageMember {
    std::string name;  // relative, without a leading "./"
    bool directory = false;
    std::vector<std::uint8_t> bytes;
};

// The members of a gzip tar archive; false with `error` when it is not one, is damaged, holds a
// member that may not be unpacked, or unpacks to more than 256 MiB.
bool readPackage(const std::vector<std::uint8_t>& archive, std::vector<PackageMember>& members,
                 std::string& error);

// The firmware version a package declares: the first line of its member "VERSION" (a carriage
// return and blanks at its end dropped), the "epkRev" text its firmware reports; empty when it
// has no such member or the line is empty.
std::string packageVersion(const std::vector<PackageMember>& members);

}  // namespace dtcsim
