// The verified copy of a package to the DTC (see update_stage.h).
#include "update_stage.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "numbers.h"
#include "platform/signals.h"

namespace kestrel2_tool::update {
namespace {

using ZK_CORE::DTC::CONF::Manager;
using ZK_CORE::DTC::CONF::Vars;

// The CRC-32 (IEEE) of a host file, as the DTC computes a checksum.
uint32_t fileChecksum(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read again to check the copy");
    uLong crc = crc32(0, nullptr, 0);
    std::vector<char> chunk(1 << 16);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()),
                    static_cast<uInt>(in.gcount()));
    if (in.bad()) throw std::runtime_error(path + ": read failed while checking the copy");
    return static_cast<uint32_t>(crc);
}

// Removes the temporary copy; a failure here must not hide the reason that led here.
void removeQuietly(Manager& manager, const std::string& name) {
    try {
        manager.removeFile(name.c_str());
    } catch (...) {
    }
}

}  // namespace

staged_copy stageVerified(Manager& manager, const std::string& local, const std::string& name,
                          bool checksums, const std::function<void(uint64_t, uint64_t)>& progress) {
    staged_copy copy;
    copy.remote = Manager::stagingPath(name);
    // A name of its own beside the package's, so that an install never sees a partial package.
    const std::string temporary = "." + copy.remote.substr(5) + ".part";
    const std::string staged = Manager::stagingPath(temporary);
    manager.setProgress([&](uint64_t done, uint64_t total) {
        copy.bytes = done;
        if (progress) progress(done, total);
        if (ZK_CORE::platform::stopRequested()) throw stage_interrupted{};
    });
    try {
        manager.download(local.c_str(), temporary.c_str());
        manager.setProgress(nullptr);
        copy.verified = "none";
        if (checksums) {
            copy.checksum = fileChecksum(local);
            const uint32_t theirs = manager.checksum(staged.c_str());
            if (theirs != copy.checksum)
                throw std::runtime_error("the staged copy " + staged + " differs from " + local +
                                         ": the DTC's checksum " + hex(theirs) + ", the file's " +
                                         hex(copy.checksum) + "; nothing was installed");
            copy.verified = "checksum";
        }
        Vars vars(manager.url());
        Manager::runCommand(
            vars,
            ("mv " + Manager::shellWord(staged) + " " + Manager::shellWord(copy.remote)).c_str());
    } catch (...) {
        manager.setProgress(nullptr);
        removeQuietly(manager, temporary);
        throw;
    }
    return copy;
}

}  // namespace kestrel2_tool::update
