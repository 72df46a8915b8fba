// File transfer between the host and the DTC's staging directory, removal and checksum of staged
// files (CONF::Manager). Files travel in chunks of at most 32,768 bytes.
#include <cstdio>
#include <vector>

#include "conf/conf_connection.h"
#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "platform/env.h"

namespace ZK_CORE::DTC::CONF {
namespace {

// Closes a host file when the operation ends, however it ends.
struct HostFile {
    std::FILE* file = nullptr;
    ~HostFile() {
        if (file) std::fclose(file);
    }
};

// Flushes and closes a written host file; false when the bytes did not all reach it (a full
// disk, a file-size limit): the buffered end of a file fails only here.
bool finish(HostFile& local) {
    std::FILE* file = local.file;
    // Cleared before closing so that ~HostFile does not close the file a second time.
    local.file = nullptr;
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return flushed && closed;
}

}  // namespace

void Manager::download(const char* localPath, const char* remoteName) {
    if (!localPath) CONF_THROW(kNullParameter, nullptr);
    // Only a regular file can be sent: a folder opens, reads nothing and would look sent.
    uint64_t total = 0;
    HostFile local{platform::env().openRegularFile(localPath, total)};
    if (!local.file) CONF_THROW(kInvalidFile, localPath);
    const std::string remote = stagingPath(remoteName ? remoteName : "");
    confLog() << "downloading " << localPath << " to " << remote;
    std::vector<uint8_t> buffer(kBlockSize);
    uint64_t done = 0;
    bool first = true;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, kBlockSize, local.file);
        if (got == 0 && std::ferror(local.file)) CONF_THROW(kInvalidFile, localPath);
        if (got == 0) break;
        DataBlock block{static_cast<uint32_t>(got), buffer.data(), kBlockSize};
        StoreFileArguments arguments{&block, const_cast<char*>(remote.c_str()),
                                     const_cast<char*>(first ? "wb" : "ab+")};
        StatusResult result;
        if (callProcedure<StoreFile>(url_, &arguments, result) != 0) {
            confLog() << std::endl;
            Vars vars(url_);
            CONF_THROW(kRpcFailed, vars.withDtcError("failed while downloading a file to the DTC"));
        }
        first = false;
        done += got;
        confLog() << ".";
        if (progress_) progress_(done, total);
    }
    confLog() << std::endl;
}

void Manager::upload(const char* localPath, const char* remoteName) {
    if (!localPath) CONF_THROW(kNullParameter, nullptr);
    Vars vars(url_);
    if (!versionAtLeast(firmwareVersion(vars), 1, 6, 0, 0)) {
        CONF_THROW(kVersionError, "upload feature not supported by this dtc");
    }
    const std::string remote = stagingPath(remoteName ? remoteName : "");
    confLog() << "uploading " << remote << " to " << localPath << std::endl;
    std::vector<uint8_t> buffer(kBlockSize);
    int32_t offset = 0;
    DataBlock block{kBlockSize, buffer.data(), kBlockSize};
    HostFile local;
    uint64_t written = 0;
    for (;;) {
        FetchFileArguments arguments{&block, const_cast<char*>(remote.c_str()), &offset};
        DataBlock chunk{0, buffer.data(), kBlockSize};
        int32_t delivered = 0;
        FetchFileResult result;
        result.block = &chunk;
        result.offset = &delivered;
        if (callProcedure<FetchFile>(url_, &arguments, result) != 0) {
            CONF_THROW(kRpcFailed, vars.withDtcError("failed while uploading a file from the DTC"));
        }
        block.length = result.block ? result.block->length : 0;
        if (result.offset) offset = delivered;
        if (!local.file) {
            local.file = platform::env().openSharedFile(localPath, "wb");
            if (!local.file) CONF_THROW(kInvalidFile, localPath);
            confLog() << "opened " << localPath << " for writing";
        }
        // Never more than the chunk holds, whatever count the DTC claims.
        const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(result.count),
                                                  result.block ? block.length : 0);
        if (result.count != 0) {
            if (std::fwrite(buffer.data(), 1, count, local.file) != count) {
                CONF_THROW(kInvalidFile, localPath);
            }
            written += count;
            confLog() << ".";
            if (progress_) progress_(written, 0);
        }
        if (result.count != static_cast<int32_t>(kBlockSize)) break;
    }
    if (!finish(local)) CONF_THROW(kInvalidFile, localPath);
    confLog() << std::endl << "uploaded " << offset << " bytes" << std::endl;
}

void Manager::removeFile(const char* name) {
    if (!name) CONF_THROW(kNullParameter, nullptr);
    const std::string remote = stagingPath(name);
    Vars vars(url_);
    if (versionAtLeast(firmwareVersion(vars), 1, 6, 0, 0)) {
        TextArgument arguments{const_cast<char*>(remote.c_str())};
        StatusResult result;
        if (callProcedure<RemoveFile>(url_, &arguments, result) != 0) {
            CONF_THROW(kRpcFailed, vars.withDtcError("failed while removing a file from the DTC"));
        }
        return;
    }
    runCommand(vars, ("rm " + shellWord(remote)).c_str());
}

uint32_t Manager::checksum(const char* path) {
    if (!path) CONF_THROW(kNullParameter, "invalid path requested for checksum");
    Vars vars(url_);
    if (!versionAtLeast(firmwareVersion(vars), 1, 6, 0, 0)) {
        CONF_THROW(kVersionError, "checksum feature not supported by this dtc");
    }
    TextArgument arguments{const_cast<char*>(path)};
    ChecksumResult result;
    if (callProcedure<Checksum>(url_, &arguments, result) != 0) {
        CONF_THROW(kRpcFailed,
                   vars.withDtcError(std::string("failed while computing the checksum of ") + path +
                                     " on the DTC"));
    }
    return static_cast<uint32_t>(result.checksum);
}

}  // namespace ZK_CORE::DTC::CONF
