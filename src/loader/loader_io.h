// loader_io: the module loader's one way into target memory. The loader receives one object from
// its caller for the duration of a load and calls connect first, then allocate, read, write, fill,
// call and callList as the load needs, and disconnect last (only when connect succeeded). An
// implementation may destroy itself in disconnect; the loader never touches it afterwards. All
// addresses, lengths and values are 32-bit target quantities. Implementations are used from one
// thread at a time.
#pragma once

#include <cstdint>

namespace ZK_CORE::DTC {

class loader_io {
  public:
    virtual ~loader_io() = default;

    // Prepares the target for a load; true on success.
    virtual bool connect() = 0;
    // Target memory of `size` bytes in the named memory class ("int_prog", "int_data", "ext_prog",
    // "ext_data", or "" for loader records) at a multiple of `alignment` (0 means 1); the address,
    // or 0 on failure.
    virtual uint32_t allocate(const char* memoryClass, uint32_t size, uint32_t alignment) = 0;
    // Copies `length` bytes of target memory at `address` into `buffer`; true on success.
    virtual bool read(void* buffer, uint32_t address, uint32_t length) = 0;
    // Copies `length` bytes of `buffer` to target memory at `address`; true on success.
    virtual bool write(const void* buffer, uint32_t address, uint32_t length) = 0;
    // Fills `length` bytes at `address` with copies of the 32-bit `value`; true on success.
    virtual bool fill(uint32_t address, uint32_t length, uint32_t value) = 0;
    // Starts the code at `address`; a status the loader does not examine.
    virtual int call(uint32_t address) = 0;
    // Runs each of the `count` code addresses of the table at `address` (constructor tables); a
    // status the loader does not examine. Does nothing unless an implementation supports it.
    virtual int callList(uint32_t address, uint32_t count) {
        (void)address;
        (void)count;
        return 0;
    }
    // Ends the load's use of the target.
    virtual void disconnect() = 0;
};

}  // namespace ZK_CORE::DTC
