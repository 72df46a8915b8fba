// The services the simulated DTC exports, declared as data: each service is a name, a version,
// an id and a table of procedures (number, name, whether it is one-way, handler). The dispatcher
// looks calls up here. The built-in services (ecomconnection id 0, dtc_conf_rpc id 1) are there
// from the start; a started module adds its own (see modules.h), and a restart of the DTC takes
// those away again. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <kestrel2/rpc.h>

#include "rpc_status.h"
#include "xdr_records.h"

namespace dtcsim {

class Dtc;

// What a handler knows of the call besides its arguments.
struct CallContext {
    Dtc& dtc;
    std::uint32_t connection;  // the session the call came on, for the journal
    // Storage a result record may point into until it is encoded.
    std::vector<std::uint8_t> scratch = {};
};

// Decodes the `length` argument bytes, does the work and appends the encoded results to
// `results`; answers an RPC status (kStatusCannotDecode when the arguments do not decode).
using ProcedureHandler = RpcStatus (*)(CallContext& call, const std::uint8_t* arguments,
                                       std::size_t length, std::vector<std::uint8_t>& results);

struct Procedure {
    std::uint8_t number;
    const char* name;
    bool oneWay;  // no reply is sent when it succeeds
    ProcedureHandler handler;
};

struct Service {
    std::string name;
    std::int32_t version;
    std::uint16_t id;
    std::vector<Procedure> procedures;

    // The procedure `number`, or null when the service has none of that number.
    const Procedure* procedure(std::uint8_t number) const {
        for (const auto& procedure : procedures)
            if (procedure.number == number) return &procedure;
        return nullptr;
    }
};

class ServiceTable {
  public:
    ServiceTable();
    // Answers the service with `id`, or null.
    const Service* find(std::uint16_t id) const;
    // Answers the id of (name, version), or HANDLE_ECOM_NO_SERVICE.
    std::uint16_t lookup(const std::string& name, std::int32_t version) const;
    // Adds a service under the next free id and answers that id.
    std::uint16_t add(std::string name, std::int32_t version, std::vector<Procedure> procedures);
    // Takes away every service a module exported, keeping the built-in ones.
    void removeExported();
    const std::vector<Service>& all() const { return services_; }

  private:
    std::vector<Service> services_;
};

// The work of procedure P on its decoded argument record, filling its result record.
template <typename P>
using RecordWork = RpcStatus (*)(CallContext& call, typename P::Arguments& arguments,
                                 typename P::Result& result);

// The handler of procedure P over its shared declaration: decode, work, encode (at most
// `room` bytes of results).
template <typename P, RecordWork<P> work, std::size_t room = 2048>
RpcStatus serveRecord(CallContext& call, const std::uint8_t* arguments, std::size_t length,
                      std::vector<std::uint8_t>& results) {
    Decoded<typename P::Arguments> decoded(arguments, length);
    if (!decoded.ok) return kStatusCannotDecode;
    typename P::Result result{};
    const RpcStatus status = work(call, decoded.value, result);
    if (status != kStatusOk || P::oneWay) return status;
    return encodeRecord(result, room, results) ? kStatusOk : kStatusCannotEncode;
}

// The table row of procedure P.
template <typename P, RecordWork<P> work, std::size_t room = 2048>
Procedure recordRow() {
    return Procedure{P::number, P::name, P::oneWay, serveRecord<P, work, room>};
}

// The procedures of the DTC's ecomconnection service (id 0).
std::vector<Procedure> ecomconnectionProcedures();

}  // namespace dtcsim
