// What kestrel2 update learns of a firmware package before anything is sent: its members (the
// package is a gzip tar archive, read as the DTC reads it), the version it declares, which way
// the DTC's install will take at the DTC's firmware version, and whether that way finds anything
// to install in it. Pure functions apart from reading the file; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel2_tool::update {

// The host's view of one package file.
struct package_file {
    std::string path;                  // as given
    std::string name;                  // its last component: the name it is staged under
    uint64_t size = 0;                 // bytes
    std::vector<std::string> members;  // the regular files at the top of the archive
    std::string version;               // the line of its VERSION member; empty: none
    // Why its "rootfs.tar.gz" member is no archive the DTC could unpack onto its flash; empty
    // when it is one or there is none.
    std::string rootfs_problem;
};

// Reads `path`; throws std::runtime_error naming the path and the reason when it does not open
// or is not a gzip tar archive the DTC could unpack.
package_file readPackageFile(const std::string& path);

// The ways the DTC's install takes, by firmware version.
enum class install_way {
    installer,    // 1.6.0.0 and above: the DTC's own installer (procedure 9)
    flash,        // 1.5.x: the package unpacked in /tmp, "rootfs.tar.gz" and "uImage" flashed
    application,  // below: "/tmp/application.tar.gz" moved to the application folder
};

struct install_plan {
    install_way way = install_way::installer;
    // The version the choice was made at; when the DTC reports none, the one install assumes
    // from the package's name ("1.4.0.5" for application.tar.gz, else "2.0.0.0").
    std::string version;
    bool by_name = false;  // the DTC reported no version
};

// The way install takes for `package_name` at the DTC's "epkRev" `dtc_version` (empty: the DTC
// reports none), decided as install decides it. Throws CONF::Exception code 17 for a version
// that does not read as four numbers.
install_plan planInstall(const std::string& dtc_version, const std::string& package_name);

// The JSON word of a way: "installer", "flash", "application".
const char* wayWord(install_way way);
// A person's description of a way: "the DTC's installer (procedure 9)", ...
std::string wayText(install_way way);

// Why the planned way would install nothing of `package`, or would erase flash it then cannot
// write; empty when it installs something.
std::string nothingToInstall(const package_file& package, const install_plan& plan);

// Whether `text` reads as a version w.x.y.z of four numbers, as the DTC's "epkRev" does.
bool isVersion(const std::string& text);
// Whether version `a` is at least version `b` (both isVersion).
bool atLeast(const std::string& a, const std::string& b);

}  // namespace kestrel2_tool::update
