// The two interfaces through which the ECOM layer sees a transport: IOAdapter (one per loaded
// adapter library) and IOAdapter_Connection (one per open connection). Results are 32-bit
// signed, 0 for success; every failure leaves its text in the object's last error. No locks.
#pragma once

#include <cstdint>
#include <string>

namespace ZK_CORE::DTC {

class IOAdapter_Connection {
  public:
    virtual ~IOAdapter_Connection() = default;
    virtual int32_t getLocalId(uint32_t* id) = 0;
    // The device state (0 ready, 2 waiting for firmware); `information` may be null.
    virtual int32_t getState(void** information) = 0;
    virtual int32_t send(uint32_t peer, uint32_t port, const void* data, uint32_t length,
                         uint32_t* sent) = 0;
    virtual int32_t receiveReady(int32_t argument) = 0;
    // One whole message; DTC_IO_NO_MESSAGE when the wait ended without one.
    virtual int32_t receive(uint32_t* sender, uint32_t* port, void* buffer, uint32_t capacity,
                            uint32_t* length, int32_t timeoutMs) = 0;
    virtual const std::string& getLastError() const = 0;
    virtual void setLastError(const char* text) = 0;
};

class IOAdapter {
  public:
    virtual ~IOAdapter() = default;
    virtual std::string getVersion() = 0;
    virtual int32_t getStatus() = 0;
    virtual IOAdapter_Connection* createConnection(const char* a, const char* b) = 0;
    virtual IOAdapter_Connection* openConnection(const char* name, const char* service) = 0;
    // Closes and destroys a connection this adapter handed out; others are left alone.
    virtual void closeConnection(IOAdapter_Connection* connection) = 0;
    virtual const std::string& getLastError() const = 0;
    virtual void setLastError(const char* text) = 0;
};

}  // namespace ZK_CORE::DTC
