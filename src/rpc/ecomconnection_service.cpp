// The host's instance of the ecomconnection service (service id 0, version 0): name lookups of
// the host's services, and the memory procedures, which the host answers without memory of its
// own. Registered by the ECOM layer's one-time set-up, which this file installs at start-up
// together with the receive pump's dispatcher.
#include <kestrel2/rpc.h>

#include "ecom/rpcenv.h"
#include "rpc/service_registry.h"

namespace {

using namespace ZK_CORE::DTC;

struct StatusValue {
    int16_t status;
    uint16_t value;
};
struct LookupArguments {
    char* name;
    int32_t version;
};
struct AllocateArguments {
    char* memoryClass;
    int32_t size;
    int32_t alignment;
};
struct StatusAddress {
    int16_t status;
    int32_t address;
};
struct WriteArguments {
    char* bytes;
    uint32_t length;
    int32_t address;
};
struct ThreeInts {
    int32_t a, b, c;
};
struct ByteString {
    char* bytes;
    uint32_t length;
};

constexpr uint32_t kMaxTransfer = 1024;

int32_t xdr_status_value(xdr_stream* s, void* v) {
    auto* r = static_cast<StatusValue*>(v);
    return xdr_short(s, &r->status) && xdr_u_short(s, &r->value);
}
int32_t xdr_u16(xdr_stream* s, void* v) { return xdr_u_short(s, static_cast<uint16_t*>(v)); }
int32_t xdr_lookup(xdr_stream* s, void* v) {
    auto* r = static_cast<LookupArguments*>(v);
    return xdr_string(s, &r->name, 0xFFFFFFFFu) && xdr_int(s, &r->version);
}
int32_t xdr_allocate(xdr_stream* s, void* v) {
    auto* r = static_cast<AllocateArguments*>(v);
    return xdr_string(s, &r->memoryClass, 0xFFFFFFFFu) && xdr_int(s, &r->size) &&
           xdr_int(s, &r->alignment);
}
int32_t xdr_status_address(xdr_stream* s, void* v) {
    auto* r = static_cast<StatusAddress*>(v);
    return xdr_short(s, &r->status) && xdr_int(s, &r->address);
}
int32_t xdr_write(xdr_stream* s, void* v) {
    auto* r = static_cast<WriteArguments*>(v);
    return xdr_bytes(s, &r->bytes, &r->length, kMaxTransfer) && xdr_int(s, &r->address);
}
int32_t xdr_one_int(xdr_stream* s, void* v) { return xdr_int(s, &static_cast<ThreeInts*>(v)->a); }
int32_t xdr_two_ints(xdr_stream* s, void* v) {
    auto* r = static_cast<ThreeInts*>(v);
    return xdr_int(s, &r->a) && xdr_int(s, &r->b);
}
int32_t xdr_three_ints(xdr_stream* s, void* v) {
    auto* r = static_cast<ThreeInts*>(v);
    return xdr_int(s, &r->a) && xdr_int(s, &r->b) && xdr_int(s, &r->c);
}
int32_t xdr_byte_string(xdr_stream* s, void* v) {
    auto* r = static_cast<ByteString*>(v);
    return xdr_bytes(s, &r->bytes, &r->length, kMaxTransfer);
}

void* nothing(HandleECom*, void*) { return nullptr; }

void* ping(HandleECom*, void*) {
    static StatusValue result;
    result = {0, 0};
    return &result;
}

void* lookup(HandleECom*, void* arguments) {
    static StatusValue result;
    const auto* request = static_cast<LookupArguments*>(arguments);
    result = {0, lookupService(request->name, request->version)};
    return &result;
}

void* allocate(HandleECom*, void*) {
    static StatusAddress result;
    result = {0, 0};  // the host hands out no memory
    return &result;
}

void* readMemory(HandleECom*, void*) {
    static ByteString result;
    result = {nullptr, 0};
    return &result;
}

#define METHOD(stub, arguments, argumentType, result, resultType) \
    { stub, arguments, sizeof(argumentType), result, sizeof(resultType) }

SVC_METHOD_TABLE(9)
ecomMethods = {
    SVC_COUNT_SLOT(9),
    {
        {ping, nullptr, 0, xdr_status_value, sizeof(StatusValue)},
        METHOD(nothing, xdr_u16, uint16_t, nullptr, char),
        METHOD(lookup, xdr_lookup, LookupArguments, xdr_status_value, StatusValue),
        METHOD(allocate, xdr_allocate, AllocateArguments, xdr_status_address, StatusAddress),
        METHOD(nothing, xdr_write, WriteArguments, nullptr, char),
        METHOD(nothing, xdr_three_ints, ThreeInts, nullptr, char),
        METHOD(readMemory, xdr_two_ints, ThreeInts, xdr_byte_string, ByteString),
        METHOD(nothing, xdr_one_int, ThreeInts, nullptr, char),
        METHOD(nothing, xdr_two_ints, ThreeInts, nullptr, char),
    }};

void initializeEcom() {
    setupServiceRegistry();
    registerHostServices();
}

// Installs the RPC layer's parts of the ECOM layer when the driver is loaded.
struct InstallRpcIntoEcom {
    InstallRpcIntoEcom() {
        setEcomInitializer(initializeEcom);
        setMessageDispatcher(dispatchMessage);
    }
} installRpcIntoEcom;

}  // namespace

namespace ZK_CORE::DTC {

void registerHostServices() {
    static const svc_record ecomconnection = {ecomMethods.methods, "ecomconnection", 0};
    svc_register(&ecomconnection, 1);
}

}  // namespace ZK_CORE::DTC
