#include "utilities/u_file.h"

#include "platform/env.h"

namespace ZK_CORE {

uFile::uFile(const char* name, const char* mode) : name_(name ? name : ""), mode_(mode) {}

bool uFile::open(const char* name, const char* mode) {
    name_ = name ? name : "";
    mode_ = mode;
    return openShared(name_.c_str(), mode_);
}

bool uFile::openShared(const char* name, const char* mode) {
    stream_ = platform::env().openPrivateFile(name, mode);
    open_ = stream_ != nullptr;
    return open_;
}

bool uFile::close() {
    open_ = false;
    if (!stream_) return false;
    uMutexLock hold(lock_);
    std::fclose(stream_);
    stream_ = nullptr;
    return true;
}

bool uFile::flush() {
    if (!open_) return false;
    uMutexLock hold(lock_);
    return std::fflush(stream_) == 0;
}

size_t uFile::write(const void* data, size_t count) {
    if (!open_) return 0;
    uMutexLock hold(lock_);
    // With an element size of 1 the answer counts bytes, and is below count when writing fails.
    return std::fwrite(data, 1, count, stream_);
}

bool uFile::writeFlushed(const void* data, size_t count) {
    if (!open_) return false;
    uMutexLock hold(lock_);
    std::fwrite(data, 1, count, stream_);
    return std::fflush(stream_) == 0;
}

}  // namespace ZK_CORE
