/*
 * Hands ECOM three function pointers, so that the lower layer can call the upper ones without
 * naming their functions.
 */
#include "driver/install_driver_layers.h"

#include "ecom/rpcenv.h"
#include "loader/loader_io_dtc.h"
#include "rpc/service_registry.h"

namespace ZK_CORE::DTC {

void installDriverLayers() {
    setEcomInitializer(initializeHostRpc);
    setMessageDispatcher(dispatchMessage);
    setLoaderFactory(makeFirmwareLoader);
}

}  // namespace ZK_CORE::DTC
