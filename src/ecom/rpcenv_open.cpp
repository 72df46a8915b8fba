// RPCENV operations that open, identify and close ECOM connections, and the client handshake.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <kestrel2/dtc_io.h>

#include "ecom/io_adapter_proxy.h"
#include "ecom/rpcenv.h"
#include "ecom/rpcenv_exception.h"
#include "logging/ecom_logger.h"
#include "utilities/byte_order.h"

using namespace ZK_CORE::DTC;

// The connections are closed before the adapter is deleted because closing goes through it. After
// RPCENV_disconnect both pointers are already null and only the adapter is left to delete; after a
// failed open the adapter is null too, and nothing is closed or deleted here.
RpcenvHandle::~RpcenvHandle() {
    if (adapter) {
        if (channel) adapter->closeConnection(channel);
        if (connection) adapter->closeConnection(connection);
    }
    channel = nullptr;
    connection = nullptr;
    delete adapter;
    adapter = nullptr;
}

namespace ZK_CORE::DTC {
namespace {

LoaderFactory loaderFactory = nullptr;
EcomInitializer ecomInitializer = nullptr;
// Stays true until an initializer has run, so an open made before one is installed does not use up
// the single run.
bool initializePending = true;
bool initializeTraced = false;

// Open handles in the order they were opened.
std::vector<RpcenvHandle*> openHandles;

DTC_Logger* logger() { return getEcomLogger(nullptr); }

void report(const RpcenvException& exception) { reportException(true, exception); }

void checkOpenHandle(RpcenvHandle* handle) {
    if (!handle || handle->type != 1) RPCENV_THROW(E_RPCENV_FILEHANDLE, nullptr);
}

// Copies the first four bytes out instead of casting, so the adapter's pointer needs no particular
// alignment. A null pointer, as when getState supplied nothing, is no table.
bool isLoaderTable(const void* information) {
    if (!information) return false;
    uint32_t magic = 0;
    std::memcpy(&magic, information, sizeof magic);
    return magic == LOADER_OPS_MAGIC;
}

// Steps of the open after the handle is made; throws on failure.
int openService(const char* name, RpcenvHandle* handle, IOAdapterProxy*& proxy, loader_io** loader,
                const char* service) {
    const std::string library = adapterLibraryName(name);
    // Stored through the caller's reference at once, so RPCENV_Open_Named_Service can delete the
    // proxy whichever later step throws.
    proxy = new (std::nothrow) IOAdapterProxy();
    if (!proxy) RPCENV_THROW(E_RPCENV_ALLOC, "Failed to allocate IOAdapterProxy object");
    ECOM_Initialize();
    std::string refused;
    // Must come before loadLibrary: a refused name throws here, so that library is never loaded.
    if (!isPlainAdapterName(library, refused)) RPCENV_THROW(E_RPCENV_IO_ERROR, refused.c_str());
    if (!proxy->loadLibrary(library.c_str())) {
        RPCENV_THROW(E_RPCENV_IO_ERROR, proxy->getLastError().c_str());
    }
    handle->name = name;
    handle->service = service ? service : "";
    handle->type = 1;
    // From here the handle and the caller's `proxy` name the same object; the caller's catch has
    // to undo this before it deletes both.
    handle->adapter = proxy;
    logger()->logMessage("Opening %s at (%s)\n", service, name);
    handle->connection = proxy->openConnection(name, service);
    if (!handle->connection) RPCENV_THROW(E_RPCENV_IO_ERROR, proxy->getLastError().c_str());
    void* information = nullptr;
    const int32_t state = handle->connection->getState(&information);
    const bool firmwareService = service && std::strcmp(service, "dtc_io") == 0;
    // A DTC waiting for firmware that offers a loader table gets a loader instead of the
    // handshake, so the open succeeds with clientId still 0.
    if (firmwareService && state == DTC_IO_STATE_WAIT_FIRMWARE && isLoaderTable(information)) {
        loader_io* made = loaderFactory
                              ? loaderFactory(handle, static_cast<const loader_ops*>(information))
                              : nullptr;
        // Also reached when no loader factory was installed, since `made` is then null.
        if (!made) RPCENV_THROW(E_RPCENV_PARAM, "dtc_io loader object");
        *loader = made;
        return 1;
    }
    // State 0 will do for any service. Waiting for firmware will do only for "dtc_io", here
    // without a loader table; the same state on "dtc_conf" ends in E_RPCENV_DEVICE.
    const bool usable = state == 0 || (firmwareService && state == DTC_IO_STATE_WAIT_FIRMWARE);
    if (!usable) RPCENV_THROW(E_RPCENV_DEVICE, nullptr);
    // False means only an answer of the wrong length; failed sends and receives throw
    // E_RPCENV_IO_ERROR from within handshake.
    if (!handshake(handle)) RPCENV_THROW(E_RPCENV_DEVICE, "initialize failed");
    return 1;
}

}  // namespace

void setLoaderFactory(LoaderFactory factory) { loaderFactory = factory; }
void setEcomInitializer(EcomInitializer initializer) { ecomInitializer = initializer; }

int ECOM_Initialize() {
    if (!initializeTraced) {
        logger()->logMessage("ECOM_Initialize() called\n");
        initializeTraced = true;
    }
    // Runs once, as soon as there is something to run: a program that wires the layers after an
    // open still gets its registry.
    if (initializePending && ecomInitializer) {
        // The flag is cleared only after the call: an initializer that throws is tried again at
        // the next open, and one that called ECOM_Initialize itself would recurse.
        ecomInitializer();
        initializePending = false;
    }
    return 1;
}

// On success a non-null `*loader` tells the caller that the DTC still waits for its firmware and
// no handshake took place. On failure the answer is 0 and `*handle` is null.
int RPCENV_Open_Named_Service(const char* name, RpcenvHandle** handle, loader_io** loader,
                              const char* service) {
    logger()->logMessage("RPCENV_Open_Named_Service() called\n");
    getEcomLogger(name)->logMessage("Created logger for ECOM connection: %s", name ? name : "");
    RpcenvHandle* made = nullptr;
    IOAdapterProxy* proxy = nullptr;
    try {
        if (!name || !handle || !loader) RPCENV_THROW(E_RPCENV_PARAM, nullptr);
        *handle = nullptr;
        *loader = nullptr;
        made = new (std::nothrow) RpcenvHandle();
        if (!made) RPCENV_THROW(E_RPCENV_ALLOC, "Failed to allocate handle object");
        *handle = made;
        openService(name, made, proxy, loader, service);
        // Listed only once the open is complete, so mostRecentHandle cannot find a half-open
        // handle.
        openHandles.push_back(made);
        return 1;
    } catch (const RpcenvException& exception) {
        // Prevents a double delete when the open failed after the handle took the proxy. If it
        // failed earlier, the handle's adapter is still null and only `proxy` holds the object.
        if (made && made->adapter == proxy) made->adapter = nullptr;
        // The handle's connections belong to the proxy, which closes them and unloads the library.
        if (made) made->connection = made->channel = nullptr;
        delete proxy;
        delete made;
        if (handle) *handle = nullptr;
        report(exception);
        return 0;
    }
}

// The id is read as little-endian: answer bytes 78 56 34 12 give clientId 0x12345678.
// RPCENV_Send_Port later puts it in front of messages to port 0.
bool handshake(RpcenvHandle* handle) {
    uint8_t request[4];
    storeLittle32(request, ECOM_CLIENT_CONNECT);
    uint32_t sent = 0;
    if (handle->connection->send(0, kEcomServerPort, request, sizeof request, &sent) != 0) {
        RPCENV_THROW(E_RPCENV_IO_ERROR, handle->connection->getLastError().c_str());
    }
    logger()->logMessage("ECOM_CLIENT_CONNECT message sent\n");
    uint32_t sender = 0, port = 0, length = 0;
    // Waits without limit, so the open blocks here until a message arrives or the receive fails.
    if (handle->connection->receive(&sender, &port, handle->mainBuffer, kEcomMaxMessage, &length,
                                    DTC_IO_WAIT_FOREVER) != DTC_IO_OK) {
        RPCENV_THROW(E_RPCENV_IO_ERROR, handle->connection->getLastError().c_str());
    }
    if (length != sizeof(uint32_t)) return false;
    handle->clientId = loadLittle32(handle->mainBuffer);
    logger()->logMessage("ECOM_CLIENT_CONNECT response received [id=0x%08x]\n", handle->clientId);
    return true;
}

// Answers the adapter's local id of the main connection, not the clientId from the handshake.
// RPCENV_GetMsg keeps only its low 16 bits: 0x00012345 becomes 0x2345.
int RPCENV_getpid(RpcenvHandle* handle) {
    logger()->logMessage("RPCENV_getpid() called\n");
    try {
        if (!handle) RPCENV_THROW(E_RPCENV_FILEHANDLE, "NULL handle");
        if (handle->type != 1) RPCENV_THROW(E_RPCENV_FILEHANDLE, "Invalid handle type");
        if (!handle->connection) RPCENV_THROW(E_RPCENV_CONN, nullptr);
        uint32_t id = 0;
        handle->connection->getLocalId(&id);
        return static_cast<int>(id);
    } catch (const RpcenvException& exception) {
        report(exception);
        return -1;
    }
}

int RPCENV_getsid(RpcenvHandle*) {
    logger()->logMessage("RPCENV_getsid() called\n");
    return 0;
}

// The first call opens the channel and later calls reuse it. Once it exists, RPCENV_GetMsg polls
// it before each receive and RPCENV_DiscardMsg drains it.
int RPCENV_getQLNKid(RpcenvHandle* handle) {
    logger()->logMessage("RPCENV_getQLNKid() called\n");
    try {
        checkOpenHandle(handle);
        if (!handle->channel) {
            bool opened = false;
            if (handle->adapter) {
                // The channel goes to "dtc_io" whatever service the handle was opened for, and
                // only state 0 counts as opened.
                handle->channel = handle->adapter->openConnection(handle->name.c_str(), "dtc_io");
                opened = handle->channel && handle->channel->getState(nullptr) == 0;
            }
            if (!opened) RPCENV_THROW(E_RPCENV_CONN, nullptr);
        }
        uint32_t id = 0;
        handle->channel->getLocalId(&id);
        return static_cast<int>(id);
    } catch (const RpcenvException& exception) {
        report(exception);
        return -1;
    }
}

void RPCENV_disconnect(RpcenvHandle* handle) {
    logger()->logMessage("RPCENV_disconnect() called\n");
    try {
        if (!handle) RPCENV_THROW(E_RPCENV_FILEHANDLE, nullptr);
        if (handle->adapter && handle->channel) {
            handle->adapter->closeConnection(handle->channel);
            // Nulled so that the destructor, run by the delete below, does not close it a second
            // time.
            handle->channel = nullptr;
        }
        if (handle->adapter && handle->connection) {
            handle->adapter->closeConnection(handle->connection);
            handle->connection = nullptr;
        }
        // Must precede the delete, or mostRecentHandle would read a freed handle. The remaining
        // handles keep their opening order, on which that search relies.
        openHandles.erase(std::remove(openHandles.begin(), openHandles.end(), handle),
                          openHandles.end());
        delete handle;
    } catch (const RpcenvException& exception) {
        report(exception);
    }
}

// Searches from the newest: with "dtc_io", "dtc_conf", "dtc_io" opened in turn, "dtc_io" gives the
// third, and the first once the third is disconnected. A null service finds nothing.
RpcenvHandle* mostRecentHandle(const char* service) {
    for (auto it = openHandles.rbegin(); it != openHandles.rend(); ++it) {
        if ((*it)->connection && service && (*it)->service == service) return *it;
    }
    return nullptr;
}

}  // namespace ZK_CORE::DTC

extern "C" KESTREL2_API int32_t EMU_getQLNKid(RpcenvHandle* handle) {
    return ZK_CORE::DTC::RPCENV_getQLNKid(handle);
}
