// Firmware installation (CONF::Manager::install): the DTC's own installer from 1.6.0.0 on, shell
// commands that unpack the package and write the flash before that.
#include "conf/conf_connection.h"
#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "utilities/u_string.h"

namespace ZK_CORE::DTC::CONF {
namespace {

constexpr const char* kList = "ls /tmp";
constexpr const char* kMoveApplication = "mv /tmp/application.tar.gz /opt";
// The partition is erased before it is mounted and unmounted before its mount point goes. The
// closing rm keeps the archive out of the "ls /tmp" of a later install, which would otherwise
// write it again.
constexpr const char* kWriteRootFileSystem =
    "mkdir -p /mnt/flash;flash_eraseall -j /dev/mtd5;mount -t jffs2 /dev/mtdblock5 "
    "/mnt/flash;tar xzf /tmp/rootfs.tar.gz -C /mnt/flash;umount /mnt/flash;rmdir /mnt/flash;rm "
    "/tmp/rootfs.tar.gz;";
constexpr const char* kWriteKernel =
    "flash_eraseall -j /dev/mtd4;ftl_format /dev/mtd4;nandwrite -p /dev/mtd4 /tmp/uImage;rm "
    "/tmp/uImage;";

// Runs a listing command and answers its output on one line, as logged.
std::string listing(Vars& vars, const std::string& command) {
    confLog() << "executing: " << command << std::endl;
    std::string output = Manager::runCommand(vars, command.c_str());
    // "a\r\nb\r\n" becomes "a b ", which keeps the log entry on one line; callers search this text
    // for file names.
    uString::replace(output, "\r", "");
    uString::replace(output, "\n", " ");
    confLog() << "found: " << output << std::endl;
    return output;
}

}  // namespace

int32_t Manager::install(const char* packageName) {
    if (!packageName) CONF_THROW(kNullParameter, nullptr);
    const std::string staged = stagingPath(packageName);
    Vars vars(url_);
    vars.read();
    std::string version;
    readFirmwareVersion(version, vars);
    if (version.empty()) {
        version = staged == "/tmp/application.tar.gz" ? "1.4.0.5" : "2.0.0.0";
        confLog() << "using " << version << " strategy based on firmware name" << std::endl;
    }
    if (versionAtLeast(version, 1, 6, 0, 0)) {
        TextArgument arguments{const_cast<char*>(staged.c_str())};
        InstallResult result;
        if (callProcedure<Install>(url_, &arguments, result) != 0) {
            CONF_THROW(kRpcFailed, vars.withDtcError("failed while storing a file to the DTC"));
        }
        return result.result;
    }
    int32_t count = 0;
    if (versionAtLeast(version, 1, 5, 0, 0)) {
        const std::string found =
            listing(vars, "tar xzf " + shellWord(staged) + " -C /tmp;ls /tmp");
        if (found.find("rootfs.tar.gz") != std::string::npos) {
            runCommand(vars, kWriteRootFileSystem);
            ++count;
        }
        if (found.find("uImage") != std::string::npos) {
            runCommand(vars, kWriteKernel);
            ++count;
        }
        return count;
    }
    if (listing(vars, kList).find("application.tar.gz") != std::string::npos) {
        runCommand(vars, kMoveApplication);
        ++count;
    }
    return count;
}

}  // namespace ZK_CORE::DTC::CONF
