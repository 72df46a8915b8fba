// A loadable library with a few exported functions, for the platform loader tests. It carries
// the platform layer, so that it can load a library by plain file name as the driver does.
#include "platform/platform.h"

extern "C" __attribute__((visibility("default"))) int k2_test_plugin_answer() { return 42; }
extern "C" __attribute__((visibility("default"))) const void* k2_test_plugin_address() {
    return reinterpret_cast<const void*>(&k2_test_plugin_answer);
}
// Loads `name` (a plain file name) through the platform layer from inside this library and frees
// it again: answers whether it was found.
extern "C" __attribute__((visibility("default"))) int k2_test_plugin_loads(const char* name) {
    std::string error;
    int number = 0;
    void* library = ZK_CORE::platform::loadLibrary(name, error, number);
    ZK_CORE::platform::freeLibrary(library);
    return library != nullptr;
}
