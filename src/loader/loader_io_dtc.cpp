/*
 * Carries the loader's target operations over to a table of C-style functions, passing the table's
 * context along and turning a status of 0 into true. A missing table or function makes the
 * operation fail without a call. Starting the firmware also runs the client handshake on the
 * borrowed handle. The object must come from new, since disconnect deletes it and has to be the
 * last call.
 */
#include "loader/loader_io_dtc.h"

#include <new>

#include "ecom/rpcenv.h"
#include "ecom/rpcenv_exception.h"

namespace ZK_CORE::DTC {

bool loader_io_dtc::connect() {
    if (!operations_ || !operations_->open) return false;
    return operations_->open(operations_->context) == 0;
}

uint32_t loader_io_dtc::allocate(const char*, uint32_t, uint32_t) { return 0; }

bool loader_io_dtc::read(void* buffer, uint32_t address, uint32_t length) {
    if (!operations_ || !operations_->read) return false;
    return operations_->read(operations_->context, buffer, address, length) == 0;
}

bool loader_io_dtc::write(const void* buffer, uint32_t address, uint32_t length) {
    if (!operations_ || !operations_->write) return false;
    return operations_->write(operations_->context, buffer, address, length) == 0;
}

bool loader_io_dtc::fill(uint32_t address, uint32_t length, uint32_t value) {
    if (!operations_ || !operations_->fill) return false;
    return operations_->fill(operations_->context, address, length, value) == 0;
}

int loader_io_dtc::call(uint32_t address) {
    if (!operations_ || !operations_->start) return 0;
    const int32_t started = operations_->start(operations_->context, address);
    // A failed start returns its status before the handshake, which needs running firmware at the
    // other end.
    if (started != 0) return started;
    try {
        return handle_ && handshake(handle_) ? 1 : 0;
    } catch (const RpcenvException& exception) {
        // An RpcenvException is reported and becomes 0, the same answer as a refused handshake.
        reportException(true, exception);
        return 0;
    }
}

void loader_io_dtc::disconnect() {
    if (operations_ && operations_->close) operations_->close(operations_->context);
    delete this;
}

loader_io* makeFirmwareLoader(RpcenvHandle* handle, const loader_ops* operations) {
    return new (std::nothrow) loader_io_dtc(handle, operations);
}

}  // namespace ZK_CORE::DTC
