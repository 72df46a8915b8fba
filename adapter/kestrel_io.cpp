// The exported functions of the kestrel_io adapter library: a table of open connections by
// handle, the per-thread error text, and the firmware loader table's functions, which forward
// to the connection they belong to. Connections may be opened and closed from several threads;
// each connection is used by one thread at a time.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "connection.h"
#include "kestrel2/dtc_io.h"
#include "settings.h"

namespace kestrel_io {
namespace {

// Guards connections and nextHandle, but is not held while a connection works: a receive can block
// for long and would stop the other threads from opening, closing or finding theirs.
std::mutex tableLock;
std::map<DTC_IO_Handle, std::shared_ptr<Connection>> connections;
DTC_IO_Handle nextHandle = 1;

// The last error of the calling thread. A fixed array: a thread leaves nothing to destroy (a
// thread_local string's destructor would pin the library in memory, so that it could not be
// unloaded), and nothing grows with the threads a process has ever had. A longer text is cut.
constexpr std::size_t kErrorRoom = 1024;
thread_local char lastError[kErrorRoom] = "no error";

void keepError(const std::string& text) {
    const std::size_t length = std::min(text.size(), kErrorRoom - 1);
    std::memcpy(lastError, text.data(), length);
    lastError[length] = '\0';
}

// Runs `operation` with an error text of its own, which becomes the thread's last error when the
// operation set one; answers the operation's result.
template <typename Operation>
std::int32_t keepingError(Operation operation) {
    std::string error;
    const std::int32_t result = operation(error);
    if (!error.empty()) keepError(error);
    return result;
}

std::int32_t failure(const std::string& text) {
    keepError(text);
    return DTC_IO_ERROR;
}

std::shared_ptr<Connection> find(DTC_IO_Handle handle) {
    std::lock_guard<std::mutex> guard(tableLock);
    auto found = connections.find(handle);
    if (found == connections.end()) {
        keepError("no open connection with handle " + std::to_string(handle));
        return nullptr;
    }
    return found->second;
}

// The loader table's context is the connection's handle, so a table kept after its connection
// was closed fails cleanly instead of touching freed memory.
void* contextOf(DTC_IO_Handle handle) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}
std::shared_ptr<Connection> fromContext(void* context) {
    return find(static_cast<DTC_IO_Handle>(reinterpret_cast<std::uintptr_t>(context)));
}

std::int32_t loaderCall(void* context, LoaderOperation operation,
                        const std::vector<std::uint8_t>& arguments, void* reply = nullptr,
                        std::uint32_t replyLength = 0) {
    auto connection = fromContext(context);
    if (!connection) return DTC_IO_ERROR;
    return keepingError([&](std::string& error) {
        return connection->loaderCall(operation, arguments, reply, replyLength, error);
    });
}

// Words are laid out in argument order: {0x1000, 4} becomes 00 10 00 00 04 00 00 00.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> bytes;
    for (auto value : values) appendWord(bytes, value);
    return bytes;
}

extern "C" std::int32_t loaderOpen(void* context) {
    return loaderCall(context, LoaderOperation::open, {});
}

// Answered at once: the connection sends the write on and checks the DTC's answer before the
// next operation that waits for one.
extern "C" std::int32_t loaderWrite(void* context, const void* buffer, std::uint32_t address,
                                    std::uint32_t length) {
    if (!buffer && length > 0) return failure("no buffer for a firmware write");
    auto connection = fromContext(context);
    if (!connection) return DTC_IO_ERROR;
    return keepingError([&](std::string& error) {
        return connection->loaderWrite(address, static_cast<const std::uint8_t*>(buffer), length,
                                       error);
    });
}

// Fills the buffer block by block; after a failure the blocks before it have already been stored.
extern "C" std::int32_t loaderRead(void* context, void* buffer, std::uint32_t address,
                                   std::uint32_t length) {
    if (!buffer && length > 0) return failure("no buffer for a firmware read");
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t done = 0; done < length;) {
        // The address travels in the request and not in the reply, so a read block can use the
        // full size: 100000 bytes come as 65536 and 34464.
        std::uint32_t block = std::min(length - done, kLoaderBlock);
        if (std::int32_t rc = loaderCall(context, LoaderOperation::read,
                                         words({address + done, block}), bytes + done, block))
            return rc;
        done += block;
    }
    return DTC_IO_OK;
}

// One frame covers any length, because only the value is sent and the DTC does the filling.
extern "C" std::int32_t loaderFill(void* context, std::uint32_t address, std::uint32_t length,
                                   std::uint32_t value) {
    return loaderCall(context, LoaderOperation::fill, words({address, length, value}));
}

// Success also changes the connection's state, after which DTC_IO_Get_State no longer hands out
// the table.
extern "C" std::int32_t loaderStart(void* context, std::uint32_t entry) {
    return loaderCall(context, LoaderOperation::start, words({entry}));
}

// Ends the loader operation only; the connection and its handle stay in the table until
// DTC_IO_Close.
extern "C" std::int32_t loaderClose(void* context) {
    return loaderCall(context, LoaderOperation::close, {});
}

std::int32_t openConnection(const char* name, const char* service, DTC_IO_Handle* handle) {
    if (!name || !service || !handle) return failure("null argument to DTC_IO_Open");
    std::string address, error;
    if (!dtcAddressFor(name, address, error)) return failure(error);
    auto connection = Connection::open(address, name, service, error);
    if (!connection) return failure(error);
    std::lock_guard<std::mutex> guard(tableLock);
    DTC_IO_Handle id = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    if (loader_ops* table = connection->loaderTable()) {
        *table = loader_ops{LOADER_OPS_MAGIC, 0,          contextOf(id), loaderOpen, loaderWrite,
                            loaderRead,       loaderFill, loaderStart,   loaderClose};
    }
    connections[id] = std::move(connection);
    *handle = id;
    return DTC_IO_OK;
}

}  // namespace
}  // namespace kestrel_io

using namespace kestrel_io;

extern "C" {

DTC_IO_API const char* DTC_Get_Version(void) { return "kestrel_io 0.1.0"; }

DTC_IO_API int32_t DTC_Get_Status(void) { return 0; }

// The two texts are taken as connection name and service name, as by DTC_IO_Open.
DTC_IO_API int32_t DTC_IO_Create(const char* a, const char* b, DTC_IO_Handle* handle) {
    return openConnection(a, b, handle);
}

DTC_IO_API int32_t DTC_IO_Open(const char* connection, const char* service, DTC_IO_Handle* handle) {
    return openConnection(connection, service, handle);
}

DTC_IO_API int32_t DTC_IO_Close(DTC_IO_Handle handle) {
    std::shared_ptr<Connection> closing;
    {
        std::lock_guard<std::mutex> guard(tableLock);
        auto found = connections.find(handle);
        if (found == connections.end())
            return failure("no open connection with handle " + std::to_string(handle));
        closing = std::move(found->second);
        connections.erase(found);
    }
    // The handle is gone either way; a write still in flight that the DTC refused is told.
    return keepingError([&](std::string& error) { return closing->finish(error); });
}

DTC_IO_API int32_t DTC_IO_Send(DTC_IO_Handle handle, uint32_t peer, uint32_t port, const void* data,
                               uint32_t length) {
    auto connection = find(handle);
    if (!connection) return DTC_IO_ERROR;
    return keepingError(
        [&](std::string& error) { return connection->send(peer, port, data, length, error); });
}

DTC_IO_API int32_t DTC_IO_Send_V2(DTC_IO_Handle handle, uint32_t peer, uint32_t port,
                                  const void* data, uint32_t length, uint32_t* sent) {
    int32_t rc = DTC_IO_Send(handle, peer, port, data, length);
    // A message is sent whole or counts as not sent, so the number is either the full length or 0.
    if (sent) *sent = rc == DTC_IO_OK ? length : 0;
    return rc;
}

DTC_IO_API int32_t DTC_IO_Receive_Ready(DTC_IO_Handle handle, int32_t) {
    auto connection = find(handle);
    if (!connection) return DTC_IO_ERROR;
    return keepingError([&](std::string& error) { return connection->ready(error); });
}

DTC_IO_API int32_t DTC_IO_Receive(DTC_IO_Handle handle, uint32_t* sender, uint32_t* port,
                                  void* buffer, uint32_t capacity, uint32_t* length,
                                  int32_t timeout_ms) {
    auto connection = find(handle);
    if (!connection) return DTC_IO_ERROR;
    return keepingError([&](std::string& error) {
        return connection->receive(sender, port, buffer, capacity, length, timeout_ms, error);
    });
}

DTC_IO_API int32_t DTC_IO_Local_Id(DTC_IO_Handle handle, uint32_t* id) {
    if (!id) return failure("null id pointer");
    auto connection = find(handle);
    if (!connection) return DTC_IO_ERROR;
    *id = connection->localId();
    return DTC_IO_OK;
}

// The return value carries either the device state or DTC_IO_ERROR for an unknown handle.
DTC_IO_API int32_t DTC_IO_Get_State(DTC_IO_Handle handle, void** info) {
    // Cleared before the lookup, so a caller does not keep an old table pointer when the handle is
    // unknown.
    if (info) *info = nullptr;
    auto connection = find(handle);
    if (!connection) return DTC_IO_ERROR;
    // The table lies inside the connection, so its memory must not be read after DTC_IO_Close;
    // null means that no loader is on offer.
    if (info) *info = connection->loaderTable();
    return connection->state();
}

DTC_IO_API const char* DTC_Get_Error(void) { return lastError; }

}  // extern "C"
