// Loading the adapter library for tests (see sim_adapter.h).
#include "support/sim_adapter.h"

#include <stdexcept>

#include "platform/platform.h"
#include "support/sim_process.h"

namespace k2test {

namespace platform = ZK_CORE::platform;

namespace {

// Function is deduced from the field passed in, so the looked-up address is cast to exactly that
// field's type and a new entry needs no cast of its own. A null address throws with the function's
// name and the loader's message.
template <typename Function>
void lookUp(void* library, const char* name, Function& function) {
    std::string error;
    function = reinterpret_cast<Function>(platform::findSymbol(library, name, error));
    if (!function) throw std::runtime_error(std::string(name) + " not found: " + error);
}

}  // namespace

SimAdapter::SimAdapter() {
    std::string error;
    int number = 0;
    // outputPath() throws first when KESTREL2_OUT_DIR is unset, before any loading is tried.
    std::string path = outputPath(std::string("kestrel_io") + platform::kLibrarySuffix);
    library_ = platform::loadLibrary(path.c_str(), error, number);
    if (!library_) throw std::runtime_error("cannot load " + path + ": " + error);
    lookUp(library_, "DTC_Get_Version", getVersion);
    lookUp(library_, "DTC_Get_Status", getStatus);
    lookUp(library_, "DTC_IO_Create", create);
    lookUp(library_, "DTC_IO_Open", open);
    lookUp(library_, "DTC_IO_Close", close);
    lookUp(library_, "DTC_IO_Send", send);
    lookUp(library_, "DTC_IO_Send_V2", sendV2);
    lookUp(library_, "DTC_IO_Receive_Ready", receiveReady);
    lookUp(library_, "DTC_IO_Receive", receive);
    lookUp(library_, "DTC_IO_Local_Id", localId);
    lookUp(library_, "DTC_IO_Get_State", getState);
    lookUp(library_, "DTC_Get_Error", getError);
}

// Unloading leaves the looked-up pointers dangling, so a copy taken from a field must not be
// called once this object is gone.
SimAdapter::~SimAdapter() { platform::freeLibrary(library_); }

}  // namespace k2test
