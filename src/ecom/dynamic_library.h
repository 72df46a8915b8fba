// DynamicLibrary: loads one library at run time and finds its functions, keeping the last error
// as text. Used for the transport adapter and the QLNK library. No lock.
#pragma once

#include <string>

namespace ZK_CORE::DTC {

class DynamicLibrary {
  public:
    explicit DynamicLibrary(const char* path = nullptr) : path_(path ? path : "") {}
    // Unloads a loaded library.
    ~DynamicLibrary() { unload(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Unloads what is loaded, takes `path` when given, and loads it; false for an empty path or
    // a failed load ("failed to load <path> with error code <n>: <loader's reason>").
    bool load(const char* path = nullptr);
    // The function's address, or null (nothing loaded, or not found: "GetLastError() returned
    // <n>: <loader's reason>").
    void* getFunction(const char* name);
    // False when nothing was loaded.
    bool unload();
    bool isLoaded() const { return loaded_; }
    const std::string& lastError() const { return error_; }
    const std::string& path() const { return path_; }

  private:
    bool loaded_ = false;
    std::string path_;
    void* module_ = nullptr;
    std::string error_;
};

}  // namespace ZK_CORE::DTC
