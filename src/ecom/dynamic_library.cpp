/*
 * Wraps the platform's load, find and free calls around a single module handle. A successful
 * load() must come before getFunction(), and the addresses it answers hold only until the next
 * unload(), which load() and the destructor also run.
 */
#include "ecom/dynamic_library.h"

#include "platform/platform.h"
#include "utilities/u_string.h"

namespace ZK_CORE::DTC {

bool DynamicLibrary::load(const char* path) {
    // Frees the old module first, since its handle would be lost once module_ is overwritten.
    unload();
    // A null path reloads the path given last.
    if (path) path_ = path;
    if (path_.empty()) return false;
    error_.clear();
    std::string reason;
    int number = 0;
    module_ = platform::loadLibrary(path_.c_str(), reason, number);
    loaded_ = module_ != nullptr;
    if (!loaded_) {
        error_ = "failed to load " + path_ + " with error code " + std::to_string(number);
        if (!reason.empty()) error_ += ": " + reason;
    }
    return loaded_;
}

void* DynamicLibrary::getFunction(const char* name) {
    if (!loaded_ || !name) return nullptr;
    error_.clear();
    std::string reason;
    void* function = platform::findSymbol(module_, name, reason);
    if (!function) {
        uString::fromNumber(0, error_, false, "GetLastError() returned %d");
        if (!reason.empty()) error_ += ": " + reason;
    }
    return function;
}

bool DynamicLibrary::unload() {
    if (!loaded_) return false;
    error_.clear();
    platform::freeLibrary(module_);
    module_ = nullptr;
    loaded_ = false;
    return true;
}

}  // namespace ZK_CORE::DTC
