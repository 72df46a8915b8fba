// The verified download (see verified_download.h).
#include "verified_download.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "platform/platform.h"

namespace kestrel2_tool {
namespace {

using ZK_CORE::DTC::CONF::Manager;
using ZK_CORE::DTC::CONF::Vars;

// The size and CRC-32 (zlib's, the DTC's checksum) of a host file; throws with the system's
// reason when it cannot be read.
void describeLocal(const std::string& local, uint64_t& size, uint32_t& crc) {
    std::FILE* file = std::fopen(local.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + local + ": " + std::strerror(errno));
    std::vector<unsigned char> buffer(1 << 16);
    uLong sum = crc32(0L, Z_NULL, 0);
    size = 0;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        sum = crc32(sum, buffer.data(), static_cast<uInt>(got));
        size += got;
    }
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed) throw std::runtime_error("cannot read " + local + ": " + std::strerror(reason));
    crc = static_cast<uint32_t>(sum);
}

// The staged size as the DTC's shell counts it ("wc -c" answers "N PATH").
uint64_t stagedSize(Vars& vars, const std::string& path) {
    const std::string output =
        Manager::runCommand(vars, ("wc -c " + Manager::shellWord(path)).c_str());
    size_t at = output.find_first_not_of(" \t");
    uint64_t size = 0;
    bool digits = false;
    for (; at < output.size() && output[at] >= '0' && output[at] <= '9'; ++at, digits = true)
        size = size * 10 + uint64_t(output[at] - '0');
    if (!digits) throw std::runtime_error("the DTC did not tell the size of " + path);
    return size;
}

// Compares the DTC's copy at `staged` with the host file; throws on a mismatch.
void verify(Manager& manager, Vars& vars, const std::string& staged, download_result& result,
            uint32_t crc) {
    std::string version = "1.4.0.5";
    readFirmwareVersion(version, vars);
    if (ZK_CORE::DTC::CONF::versionAtLeast(version, 1, 6, 0, 0)) {
        const uint32_t theirs = manager.checksum(staged.c_str());
        if (theirs != crc) {
            char text[96];
            std::snprintf(text, sizeof text, " (0x%08X) differs from the host file's (0x%08X)",
                          unsigned(theirs), unsigned(crc));
            throw std::runtime_error(result.remote +
                                     " is left as it was: the DTC's checksum of the copy" +
                                     std::string(text));
        }
        result.by = verified_by::checksum;
        result.checksum = crc;
        return;
    }
    const uint64_t theirs = stagedSize(vars, staged);
    if (theirs != result.bytes)
        throw std::runtime_error(
            result.remote + " is left as it was: the DTC's copy holds " + std::to_string(theirs) +
            " bytes, which differs from the host file's " + std::to_string(result.bytes));
    result.by = verified_by::size;
}

// Removes the temporary copy; a DTC that no longer answers keeps it (nothing else can be done).
void removeQuietly(Manager& manager, const std::string& staged) {
    try {
        manager.removeFile(staged.c_str());
    } catch (...) {
    }
}

}  // namespace

std::string stagingName(const std::string& remote) {
    const std::string name = remote.substr(remote.rfind('/') + 1);
    return "/tmp/." + name + ".kestrel2-" + std::to_string(ZK_CORE::platform::processId());
}

download_result verifiedDownload(Manager& manager, const std::string& local,
                                 const std::string& remoteName, const transfer_hooks& hooks) {
    download_result result;
    result.remote = Manager::stagingPath(remoteName);
    uint32_t crc = 0;
    describeLocal(local, result.bytes, crc);
    if (result.bytes == 0)
        throw std::runtime_error(local + " is empty: nothing was sent, and " + result.remote +
                                 " on the DTC is left as it was");
    const auto stop = [&] { return hooks.interrupted && hooks.interrupted(); };
    const std::string staged = stagingName(result.remote);
    manager.setProgress([&](uint64_t done, uint64_t total) {
        if (hooks.progress) hooks.progress(done, total);
        if (stop()) throw transfer_interrupted(result.remote);
    });
    try {
        manager.download(local.c_str(), staged.c_str());
        manager.setProgress(nullptr);
        Vars vars(manager.url());
        vars.read();
        verify(manager, vars, staged, result, crc);
        if (stop()) throw transfer_interrupted(result.remote);
        Manager::runCommand(
            vars,
            ("mv " + Manager::shellWord(staged) + " " + Manager::shellWord(result.remote)).c_str());
    } catch (...) {
        manager.setProgress(nullptr);
        removeQuietly(manager, staged);
        // A failure while a stop was asked for (a wait the signal cut short) is the stop.
        if (stop()) throw transfer_interrupted(result.remote);
        throw;
    }
    return result;
}

}  // namespace kestrel2_tool
