// The Windows adapter DLL's process attach: it pins the thread runtime it shares with the driver,
// so that loading and unloading the adapter any number of times (twice per open and release of
// an emulator) sets that runtime up once per process.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ZK_CORE::platform::keepThreadRuntimeLoaded();
    return TRUE;
}
