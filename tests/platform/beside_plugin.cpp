// A library that lies only beside the test plugin, never on the loader's search path.
extern "C" __attribute__((visibility("default"))) int k2_beside_plugin_answer() { return 7; }
