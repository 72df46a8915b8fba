// The service table and the DTC's ecomconnection service (see services.h).
#include "services.h"

#include "conf_service.h"
#include "dtc.h"

namespace dtcsim {
namespace {

// 0: a null procedure that answers status 0 and value 0.
RpcStatus nullProcedure(Dtc&, XdrReader&, XdrWriter& results) {
    results.writeShort(0);
    results.writeUnsignedShort(0);
    return kStatusOk;
}

// 1: a one-way notification carrying a 16-bit value.
RpcStatus notify(Dtc&, XdrReader& arguments, XdrWriter&) {
    std::uint32_t value = 0;
    return arguments.readUnsigned(value) ? kStatusOk : kStatusCannotDecode;
}

// 2: service id of (name, version); kNoService when it is not exported.
RpcStatus lookup(Dtc& dtc, XdrReader& arguments, XdrWriter& results) {
    std::string name;
    std::int32_t version = 0;
    // Names are short; a longer one is a malformed call rather than a name.
    if (!arguments.readString(name, 1024) || !arguments.readInt(version))
        return kStatusCannotDecode;
    results.writeShort(0);
    const bool hidden = dtc.switches().hideConfService && name == "dtc_conf_rpc";
    results.writeUnsignedShort(hidden ? kNoService : dtc.services().lookup(name, version));
    return kStatusOk;
}

}  // namespace

std::vector<Procedure> ecomconnectionProcedures() {
    return {
        {0, "null", false, nullProcedure},
        {1, "notify", true, notify},
        {2, "lookup", false, lookup},
    };
}

ServiceTable::ServiceTable() {
    add("ecomconnection", 0, ecomconnectionProcedures());
    add("dtc_conf_rpc", 0, confProcedures());
}

const Service* ServiceTable::find(std::uint16_t id) const {
    for (const auto& service : services_)
        if (service.id == id) return &service;
    return nullptr;
}

std::uint16_t ServiceTable::lookup(const std::string& name, std::int32_t version) const {
    for (const auto& service : services_)
        if (service.name == name && service.version == version) return service.id;
    return kNoService;
}

std::uint16_t ServiceTable::add(std::string name, std::int32_t version,
                                std::vector<Procedure> procedures) {
    auto id = static_cast<std::uint16_t>(services_.size());
    services_.push_back(Service{std::move(name), version, id, std::move(procedures)});
    return id;
}

}  // namespace dtcsim
