// The POSIX loader calls for the Windows test build (see include/dlfcn.h).
#include <string>

#include <dlfcn.h>
#include <windows.h>

namespace {

thread_local std::string lastError;
// The flag, not the text, marks an unread failure: dlerror clears it but leaves lastError as it
// is, so the pointer it handed out stays readable until the next failure on the same thread.
thread_local bool errorPending = false;

void fail(const std::string& what) {
    lastError = what + ": error " + std::to_string(GetLastError());
    errorPending = true;
}

std::string windowsName(const char* name) {
    std::string result = name;
    const std::string posixSuffix = ".so";
    // The strict size test leaves a bare ".so" alone. "libx.so" becomes "libx.dll", while
    // "libx.so.1" does not end in the suffix and passes through unchanged.
    if (result.size() > posixSuffix.size() &&
        result.compare(result.size() - posixSuffix.size(), posixSuffix.size(), posixSuffix) == 0)
        result.replace(result.size() - posixSuffix.size(), posixSuffix.size(), ".dll");
    return result;
}

}  // namespace

extern "C" void* dlopen(const char* name, int flags) {
    if (!name) return GetModuleHandleA(nullptr);
    const std::string file = windowsName(name);
    HMODULE module = nullptr;
    if (flags & RTLD_NOLOAD) {
        // With flags 0 a successful lookup adds a reference, so the caller owes one dlclose for
        // it, just as after LoadLibraryA.
        if (!GetModuleHandleExA(0, file.c_str(), &module)) module = nullptr;
    } else {
        module = LoadLibraryA(file.c_str());
    }
    if (!module) fail("cannot open " + file);
    return reinterpret_cast<void*>(module);
}

extern "C" void* dlsym(void* library, const char* name) {
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
    if (!symbol) fail(std::string("no symbol ") + name);
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(symbol));
}

extern "C" int dlclose(void* library) {
    if (FreeLibrary(static_cast<HMODULE>(library))) return 0;
    fail("cannot close the library");
    return -1;
}

extern "C" char* dlerror(void) {
    if (!errorPending) return nullptr;
    errorPending = false;
    return &lastError[0];
}
