// The driver's emulation folder (see emulation_folder.h).
#include "platform/emulation_folder.h"

#include "platform/platform.h"

namespace ZK_CORE::platform {
namespace {

// "<temp><top><sep>emulation", both levels private to the user; empty with "<folder> <why>" in
// `reason` when a level is refused.
std::string emulationFolderIn(const std::string& temporary, const std::string& top,
                              std::string& reason) {
    std::string path = temporary + top;
    std::string why;
    if (!makePrivateDirectory(path, why)) {
        reason = path + " " + why;
        return {};
    }
    path += kPathSeparator;
    path += "emulation";
    if (!makePrivateDirectory(path, why)) {
        reason = path + " " + why;
        return {};
    }
    return path;
}

}  // namespace

std::string emulationFolder(const std::string& temporary, std::string& reason) {
    reason.clear();
    if (temporary.empty()) {
        reason = "no temporary directory";
        return {};
    }
    std::string shared;
    std::string path = emulationFolderIn(temporary, ".ZK", shared);
    if (!path.empty()) return path;
    reason = shared;
    const std::string suffix = userFolderSuffix();
    if (suffix.empty()) return {};
    std::string own;
    path = emulationFolderIn(temporary, ".ZK" + suffix, own);
    if (path.empty()) reason += "; " + own;
    return path;
}

}  // namespace ZK_CORE::platform
