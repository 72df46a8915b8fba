// The host's instance of the ecomconnection service (service id 0, version 0): name lookups of
// the host's services, and the memory procedures, which the host answers without memory of its
// own. Its method table is built from the service's one declaration
// (xdr/ecomconnection_protocol.h); it is registered by the ECOM layer's one-time set-up,
// initializeHostRpc.
#include <type_traits>

#include <kestrel2/rpc.h>

#include "rpc/service_registry.h"
#include "xdr/ecomconnection_protocol.h"

namespace {

using namespace ZK_CORE::DTC;
namespace ec = ZK_CORE::DTC::ecomconnection;

using Stub = void* (*)(HandleECom* answer, void* arguments);

// The registry's entry of `Procedure`: no argument codec for a procedure without arguments, no
// result codec for a one-way one (the dispatcher then sends nothing back).
template <typename Procedure>
constexpr svc_method method(Stub stub) {
    using Arguments = typename Procedure::Arguments;
    using Result = typename Procedure::Result;
    constexpr bool noArguments = std::is_same_v<Arguments, NoRecord>;
    return svc_method{stub, noArguments ? nullptr : &Arguments::codec,
                      noArguments ? 0u : static_cast<uint32_t>(sizeof(Arguments)),
                      Procedure::oneWay ? nullptr : &Result::codec,
                      Procedure::oneWay ? 0u : static_cast<uint32_t>(sizeof(Result))};
}

void* nothing(HandleECom*, void*) { return nullptr; }

void* ping(HandleECom*, void*) {
    static ec::StatusValue result;
    result = {};
    return &result;
}

void* lookup(HandleECom*, void* arguments) {
    static ec::StatusValue result;
    const auto* request = static_cast<ec::LookupArguments*>(arguments);
    result.status = 0;
    result.value = lookupService(request->name, request->version);
    return &result;
}

void* allocate(HandleECom*, void*) {
    static ec::AllocateResult result;
    result = {};  // status 0, address 0: the host hands out no memory
    return &result;
}

void* readMemory(HandleECom*, void*) {
    static ec::ReadResult result;
    result = {};  // no bytes
    return &result;
}

// Indexed by procedure number.
static_assert(ec::Ping::number == 0 && ec::Notify::number == 1 && ec::Lookup::number == 2 &&
              ec::Allocate::number == 3 && ec::Write::number == 4 && ec::Fill::number == 5 &&
              ec::Read::number == 6 && ec::Call::number == 7 && ec::CallList::number == 8 &&
              ec::kProcedureCount == 9);
SVC_METHOD_TABLE(ec::kProcedureCount)
ecomMethods = {SVC_COUNT_SLOT(ec::kProcedureCount),
               {
                   method<ec::Ping>(ping),
                   method<ec::Notify>(nothing),
                   method<ec::Lookup>(lookup),
                   method<ec::Allocate>(allocate),
                   method<ec::Write>(nothing),
                   method<ec::Fill>(nothing),
                   method<ec::Read>(readMemory),
                   method<ec::Call>(nothing),
                   method<ec::CallList>(nothing),
               }};

}  // namespace

namespace ZK_CORE::DTC {

void registerHostServices() {
    static const svc_record ecomconnection = {ecomMethods.methods, ec::kServiceName, ec::kVersion};
    svc_register(&ecomconnection, 1);
}

void initializeHostRpc() {
    setupServiceRegistry();
    registerHostServices();
}

}  // namespace ZK_CORE::DTC
