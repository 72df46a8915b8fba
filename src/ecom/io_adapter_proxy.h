// IOAdapterProxy and IOAdapterProxy_Connection: the transport interfaces implemented by
// forwarding to an adapter library's twelve exported functions. A missing function becomes a
// "Function X() not found" error on the call that needs it. No locks.
#pragma once

#include <memory>
#include <vector>

#include <kestrel2/dtc_io.h>

#include "ecom/dynamic_library.h"
#include "ecom/io_adapter.h"

namespace ZK_CORE::DTC {

// The adapter library's functions; null where the library lacks one.
struct AdapterFunctions {
    DTC_Get_Version_fn getVersion = nullptr;
    DTC_Get_Status_fn getStatus = nullptr;
    DTC_IO_Create_fn create = nullptr;
    DTC_IO_Open_fn open = nullptr;
    DTC_IO_Close_fn close = nullptr;
    DTC_IO_Send_fn send = nullptr;
    DTC_IO_Send_V2_fn sendV2 = nullptr;
    DTC_IO_Receive_Ready_fn receiveReady = nullptr;
    DTC_IO_Receive_fn receive = nullptr;
    DTC_IO_Local_Id_fn localId = nullptr;
    DTC_IO_Get_State_fn getState = nullptr;
    DTC_Get_Error_fn getError = nullptr;
};

// The adapter library's file name for a connection name: the part before the first ':' (the
// whole name without one), then "_io" and the platform's library suffix.
std::string adapterLibraryName(const std::string& connectionName);
// True when `fileName` is a plain file name, as the adapter of a connection text must be; false
// with "Load of <name> failed: <reason>" in `error` when it holds a folder separator.
bool isPlainAdapterName(const std::string& fileName, std::string& error);

class IOAdapterProxy_Connection : public IOAdapter_Connection {
  public:
    IOAdapterProxy_Connection(DTC_IO_Handle handle, const AdapterFunctions* functions)
        : handle_(handle), functions_(functions) {}
    // Closes the library's connection.
    ~IOAdapterProxy_Connection() override;

    int32_t getLocalId(uint32_t* id) override;
    int32_t getState(void** information) override;
    int32_t send(uint32_t peer, uint32_t port, const void* data, uint32_t length,
                 uint32_t* sent) override;
    int32_t receiveReady(int32_t argument) override;
    int32_t receive(uint32_t* sender, uint32_t* port, void* buffer, uint32_t capacity,
                    uint32_t* length, int32_t timeoutMs) override;
    const std::string& getLastError() const override { return error_; }
    void setLastError(const char* text) override { error_ = text ? text : "Unknown Error"; }

  private:
    // Takes the library's error text when `result` is not 0; answers `result`.
    int32_t checked(int32_t result);

    DTC_IO_Handle handle_;
    const AdapterFunctions* functions_;
    std::string error_;
};

class IOAdapterProxy : public IOAdapter {
  public:
    IOAdapterProxy() = default;
    // Destroys every connection it handed out, then unloads the library.
    ~IOAdapterProxy() override;

    // Loads the library once: true when it is (or already was) loaded under this name; false
    // with "Attempt to load different adapter library" or "Load of <name> failed".
    bool loadLibrary(const char* fileName);

    std::string getVersion() override;
    int32_t getStatus() override;
    IOAdapter_Connection* createConnection(const char* a, const char* b) override;
    IOAdapter_Connection* openConnection(const char* name, const char* service) override;
    void closeConnection(IOAdapter_Connection* connection) override;
    const std::string& getLastError() const override { return error_; }
    void setLastError(const char* text) override { error_ = text ? text : "Unknown Error"; }

    // The library's loader text of the last failed load (for diagnostics).
    const std::string& libraryError() const { return library_.lastError(); }

  private:
    IOAdapter_Connection* adopt(int32_t result, DTC_IO_Handle handle);

    AdapterFunctions functions_;
    std::vector<std::unique_ptr<IOAdapter_Connection>> connections_;
    DynamicLibrary library_;
    std::string error_;
    std::string name_;
};

}  // namespace ZK_CORE::DTC
