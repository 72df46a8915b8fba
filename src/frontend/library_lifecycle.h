// The driver's load and unload steps. The shared library runs them when it is loaded into a
// process and when it is unloaded; a program that links the driver's layers statically (the
// kestrel2 tool, tests) calls libraryLoaded itself before anything else, and may call
// libraryUnloading before it ends. Both may run more than once; they run on one thread, before
// (and after) every other driver call.
#pragma once

namespace ZK_CORE::DTC {

// Wires the layers together, takes the module directory from the file of the module that holds
// this code and switches the default main file name to "kestrel.out" (both stay "." and
// "gwind10.out" when that file cannot be found). Always succeeds.
void libraryLoaded();
// Unloads the host's QLNK library, deletes the relocated debug copies that this process wrote
// and removes its work directory when nothing else is left in it.
void libraryUnloading();

}  // namespace ZK_CORE::DTC
