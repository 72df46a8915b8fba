// Looking into a firmware package before an update (see update_package.h).
#include "update_package.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "package/package.h"

namespace kestrel2_tool::update {
namespace {

using ZK_CORE::DTC::CONF::Manager;

// The images install writes, by the names its commands and the DTC's installer know them.
const char* const kRootFileSystem = "rootfs.tar.gz";
const char* const kKernel = "uImage";
const char* const kApplication = "application.tar.gz";

bool holds(const package_file& package, const char* member) {
    for (const auto& name : package.members)
        if (name == member) return true;
    return false;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return bytes;
}

// The four numbers of a version that isVersion accepts.
void versionNumbers(const std::string& text, int (&numbers)[4]) {
    size_t start = 0;
    for (int& number : numbers) {
        const size_t dot = text.find('.', start);
        number = std::stoi(text.substr(start, dot - start));
        start = dot + 1;
    }
}

}  // namespace

package_file readPackageFile(const std::string& path) {
    package_file package;
    package.path = path;
    package.name = Manager::stagingPath(path).substr(5);  // after "/tmp/"
    const std::vector<uint8_t> bytes = readBytes(path);
    package.size = bytes.size();
    std::vector<dtcsim::PackageMember> members;
    std::string error;
    if (!dtcsim::readPackage(bytes, members, error))
        throw std::runtime_error(path +
                                 " is not a firmware package (a gzip tar archive): " + error);
    for (const auto& member : members) {
        if (member.directory || member.name.find('/') != std::string::npos) continue;
        package.members.push_back(member.name);
        std::vector<dtcsim::PackageMember> inner;
        std::string problem;
        if (member.name == kRootFileSystem && !dtcsim::readPackage(member.bytes, inner, problem))
            package.rootfs_problem = problem;
    }
    package.version = dtcsim::packageVersion(members);
    return package;
}

install_plan planInstall(const std::string& dtc_version, const std::string& package_name) {
    using ZK_CORE::DTC::CONF::versionAtLeast;
    install_plan plan;
    plan.version = dtc_version;
    if (plan.version.empty()) {
        plan.by_name = true;
        plan.version =
            Manager::stagingPath(package_name) == "/tmp/application.tar.gz" ? "1.4.0.5" : "2.0.0.0";
    }
    if (versionAtLeast(plan.version, 1, 6, 0, 0))
        plan.way = install_way::installer;
    else if (versionAtLeast(plan.version, 1, 5, 0, 0))
        plan.way = install_way::flash;
    else
        plan.way = install_way::application;
    return plan;
}

const char* wayWord(install_way way) {
    switch (way) {
        case install_way::installer:
            return "installer";
        case install_way::flash:
            return "flash";
        case install_way::application:
            return "application";
    }
    return "";
}

std::string wayText(install_way way) {
    switch (way) {
        case install_way::installer:
            return "the DTC's installer (procedure 9)";
        case install_way::flash:
            return "unpacked in /tmp, rootfs.tar.gz and uImage flashed";
        case install_way::application:
            return "application.tar.gz moved into place";
    }
    return "";
}

std::string nothingToInstall(const package_file& package, const install_plan& plan) {
    const std::string at = " at firmware " + plan.version;
    switch (plan.way) {
        case install_way::installer:
            if (holds(package, kRootFileSystem) || holds(package, kKernel) ||
                holds(package, kApplication))
                return {};
            return package.path + " holds none of rootfs.tar.gz, uImage, application.tar.gz: " +
                   "the DTC's installer" + at + " would find nothing to install";
        case install_way::flash:
            // The root file system's partition is erased before the archive is unpacked onto it.
            if (!package.rootfs_problem.empty())
                return "rootfs.tar.gz in " + package.path + " is no archive the DTC can unpack (" +
                       package.rootfs_problem + "): the install" + at +
                       " would erase the root file system and fail to write it";
            if (holds(package, kRootFileSystem) || holds(package, kKernel)) return {};
            return package.path + " holds neither rootfs.tar.gz nor uImage: the install" + at +
                   " flashes only those";
        case install_way::application:
            if (package.name == kApplication) return {};
            return "the install" + at + " takes only a package named application.tar.gz, not " +
                   package.name;
    }
    return {};
}

bool isVersion(const std::string& text) {
    int parts = 0;
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && digit) {
            ++parts;
            digit = false;
        } else {
            return false;
        }
    }
    // Four numbers, none longer than fits a signed 32-bit number.
    if (parts != 3 || !digit) return false;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = text.find('.', start);
        const std::string number = text.substr(start, dot - start);
        if (number.size() > 9) return false;
        start = dot + 1;
    }
    return true;
}

bool atLeast(const std::string& a, const std::string& b) {
    int numbers[4];
    versionNumbers(b, numbers);
    return ZK_CORE::DTC::CONF::versionAtLeast(a, numbers[0], numbers[1], numbers[2], numbers[3]);
}

}  // namespace kestrel2_tool::update
