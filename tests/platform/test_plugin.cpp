// A loadable library with one exported function, for the platform loader tests.
extern "C" __attribute__((visibility("default"))) int k2_test_plugin_answer() { return 42; }
extern "C" __attribute__((visibility("default"))) const void* k2_test_plugin_address() {
    return reinterpret_cast<const void*>(&k2_test_plugin_answer);
}
