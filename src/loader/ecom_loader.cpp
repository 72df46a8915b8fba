// The loader's target I/O over the ecomconnection service (see ecom_loader.h).
#include "loader/ecom_loader.h"

#include <cstring>

#include "rpc/rpc_call.h"
#include "xdr/ecomconnection_protocol.h"

namespace ZK_CORE::DTC {
namespace {

namespace ec = ecomconnection;

// The status an allocation counts as when the call itself failed.
constexpr int16_t kCallFailed = 2;

int32_t signedWord(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

uint32_t ecom_loader::allocate(const char* memoryClass, uint32_t size, uint32_t alignment) {
    ec::AllocateArguments arguments;
    arguments.memoryClass = const_cast<char*>(memoryClass ? memoryClass : "");
    arguments.size = signedWord(size);
    arguments.alignment = signedWord(alignment);
    ec::AllocateResult result;
    if (rpc::call<ec::Allocate>(client_, &arguments, result) != RPC_OK) result.status = kCallFailed;
    return result.status == 0 ? static_cast<uint32_t>(result.address) : 0;
}

bool ecom_loader::read(void* buffer, uint32_t address, uint32_t length) {
    ec::ReadArguments arguments;
    arguments.address = signedWord(address);
    arguments.length = signedWord(length);
    ec::ReadResult result;
    rpc::call<ec::Read>(client_, &arguments, result);
    // The DTC may answer fewer bytes than asked: copy only what the reply holds, and count a
    // short reply as a failed read rather than pass on bytes that never came.
    const bool complete = result.length != 0 && result.length >= length && result.bytes;
    if (complete) std::memcpy(buffer, result.bytes, length);
    if (result.bytes) clnt_freeresult(ec::ReadResult::codec, &result);
    return complete;
}

bool ecom_loader::write(const void* buffer, uint32_t address, uint32_t length) {
    ec::WriteArguments arguments;
    arguments.bytes = static_cast<char*>(const_cast<void*>(buffer));
    arguments.length = length;
    arguments.address = signedWord(address);
    rpc::send<ec::Write>(client_, &arguments);
    return true;
}

bool ecom_loader::fill(uint32_t address, uint32_t length, uint32_t value) {
    ec::FillArguments arguments;
    arguments.address = signedWord(address);
    arguments.length = signedWord(length);
    arguments.value = signedWord(value);
    rpc::send<ec::Fill>(client_, &arguments);
    return true;
}

int ecom_loader::call(uint32_t address) {
    ec::CallArguments arguments;
    arguments.address = signedWord(address);
    return rpc::send<ec::Call>(client_, &arguments);
}

int ecom_loader::callList(uint32_t address, uint32_t count) {
    ec::CallListArguments arguments;
    arguments.address = signedWord(address);
    arguments.count = signedWord(count);
    return rpc::send<ec::CallList>(client_, &arguments);
}

}  // namespace ZK_CORE::DTC
