// The Windows driver DLL's process attach and detach: DllMain runs the front end's load step when
// the DLL is loaded into a process (after the runtime has built the static objects of the layers,
// the logging layer's dummy logger, shared log file connection and creation lock among them) and
// its unload step when the DLL is unloaded (before those objects are destroyed).
#include <windows.h>

#include "frontend/library_lifecycle.h"
#include "loader/relocated_copy.h"
#include "loader/work_directory.h"
#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // No thread of the process needs a notification of ours.
        DisableThreadLibraryCalls(module);
        ZK_CORE::platform::keepThreadRuntimeLoaded();
        ZK_CORE::DTC::libraryLoaded();
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        ZK_CORE::DTC::libraryUnloading();
    } else if (reason == DLL_PROCESS_DETACH) {
        // The process is ending (its other threads are gone already): unloading the QLNK library
        // now is not safe, and the system frees it; the relocated debug copies are still
        // deleted and the emptied work directory removed, as the unload step would.
        ZK_CORE::DTC::debugOutputNames().removeAll();
        ZK_CORE::DTC::removeWorkDirectoryIfEmpty();
    }
    return TRUE;
}
