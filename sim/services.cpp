// The service table and the DTC's ecomconnection service (see services.h): procedures 0 to 2
// here, the target memory procedures 3 to 8 in memory_service.cpp.
#include "services.h"

#include "conf_service.h"
#include "dtc.h"
#include "memory_service.h"
#include "xdr/conf_protocol.h"
#include "xdr/ecomconnection_protocol.h"

namespace dtcsim {

namespace ecom = ZK_CORE::DTC::ecomconnection;

namespace {

// The built-in services, which a restart keeps: ecomconnection and the configuration service.
constexpr std::uint16_t kBuiltInServices = 2;

// 0: answers status 0 and value 0.
RpcStatus ping(CallContext&, ZK_CORE::DTC::NoRecord&, ecom::StatusValue& result) {
    result = ecom::StatusValue{0, 0};
    return kStatusOk;
}

// 1: a one-way notification carrying a 16-bit value; only its decoding matters.
RpcStatus notify(CallContext&, ecom::Notification&, ZK_CORE::DTC::NoRecord&) { return kStatusOk; }

// 2: service id of (name, version); HANDLE_ECOM_NO_SERVICE when it is not exported.
RpcStatus lookup(CallContext& call, ecom::LookupArguments& in, ecom::StatusValue& result) {
    const std::string name = in.name ? in.name : "";
    const bool hidden =
        call.dtc.switches().hideConfService && name == ZK_CORE::DTC::CONF::kServiceName;
    result.status = 0;
    result.value = hidden ? HANDLE_ECOM_NO_SERVICE : call.dtc.services().lookup(name, in.version);
    return kStatusOk;
}

}  // namespace

std::vector<Procedure> ecomconnectionProcedures() {
    std::vector<Procedure> procedures = {
        recordRow<ecom::Ping, ping>(),
        recordRow<ecom::Notify, notify>(),
        recordRow<ecom::Lookup, lookup>(),
    };
    for (const auto& procedure : memoryProcedures()) procedures.push_back(procedure);
    return procedures;
}

ServiceTable::ServiceTable() {
    add(ecom::kServiceName, ecom::kVersion, ecomconnectionProcedures());
    add(ZK_CORE::DTC::CONF::kServiceName, 0, confProcedures());
}

const Service* ServiceTable::find(std::uint16_t id) const {
    for (const auto& service : services_)
        if (service.id == id) return &service;
    return nullptr;
}

std::uint16_t ServiceTable::lookup(const std::string& name, std::int32_t version) const {
    for (const auto& service : services_)
        if (service.name == name && service.version == version) return service.id;
    return HANDLE_ECOM_NO_SERVICE;
}

std::uint16_t ServiceTable::add(std::string name, std::int32_t version,
                                std::vector<Procedure> procedures) {
    auto id = static_cast<std::uint16_t>(services_.size());
    services_.push_back(Service{std::move(name), version, id, std::move(procedures)});
    return id;
}

void ServiceTable::removeExported() {
    if (services_.size() > kBuiltInServices) services_.resize(kBuiltInServices);
}

}  // namespace dtcsim
