// The loader's target I/O over the ecomconnection service (see ecom_loader.h).
#include "frontend/ecom_loader.h"

#include <cstring>

#include "xdr/ecomconnection_protocol.h"

namespace ZK_CORE::DTC {
namespace {

namespace ec = ecomconnection;

constexpr int32_t kTimeout = 25;
// The status an allocation counts as when the call itself failed.
constexpr int16_t kCallFailed = 2;

int32_t signedWord(uint32_t value) { return static_cast<int32_t>(value); }

// Sends a one-way procedure; answers the clnt_call status.
template <typename P>
int32_t send(HandleECom* client, typename P::Arguments& arguments) {
    static_assert(P::oneWay, "procedures with a result are called");
    return clnt_call(client, P::number, P::Arguments::codec, &arguments, nullptr, nullptr,
                     kTimeout);
}

}  // namespace

uint32_t ecom_loader::allocate(const char* memoryClass, uint32_t size, uint32_t alignment) {
    ec::AllocateArguments arguments;
    arguments.memoryClass = const_cast<char*>(memoryClass ? memoryClass : "");
    arguments.size = signedWord(size);
    arguments.alignment = signedWord(alignment);
    ec::AllocateResult result;
    if (clnt_call(client_, ec::Allocate::number, ec::AllocateArguments::codec, &arguments,
                  ec::AllocateResult::codec, &result, kTimeout) != RPC_OK) {
        result.status = kCallFailed;
    }
    return result.status == 0 ? static_cast<uint32_t>(result.address) : 0;
}

bool ecom_loader::read(void* buffer, uint32_t address, uint32_t length) {
    ec::ReadArguments arguments;
    arguments.address = signedWord(address);
    arguments.length = signedWord(length);
    ec::ReadResult result;
    clnt_call(client_, ec::Read::number, ec::ReadArguments::codec, &arguments,
              ec::ReadResult::codec, &result, kTimeout);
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
    send<ec::Write>(client_, arguments);
    return true;
}

bool ecom_loader::fill(uint32_t address, uint32_t length, uint32_t value) {
    ec::FillArguments arguments;
    arguments.address = signedWord(address);
    arguments.length = signedWord(length);
    arguments.value = signedWord(value);
    send<ec::Fill>(client_, arguments);
    return true;
}

int ecom_loader::call(uint32_t address) {
    ec::CallArguments arguments;
    arguments.address = signedWord(address);
    return send<ec::Call>(client_, arguments);
}

int ecom_loader::callList(uint32_t address, uint32_t count) {
    ec::CallListArguments arguments;
    arguments.address = signedWord(address);
    arguments.count = signedWord(count);
    return send<ec::CallList>(client_, arguments);
}

}  // namespace ZK_CORE::DTC
