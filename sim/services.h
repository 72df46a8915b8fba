// The services the simulated DTC exports, declared as data: each service is a name, a version,
// an id and a table of procedures (number, name, whether it is one-way, handler). The dispatcher
// looks calls up here; later procedures (target memory, configuration) are added as rows.
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rpc_header.h"
#include "xdr_codec.h"

namespace dtcsim {

class Dtc;

// Decodes the arguments, does the work and encodes the results; answers an RPC status
// (kStatusCannotDecode when the arguments do not decode).
using ProcedureHandler = RpcStatus (*)(Dtc& dtc, XdrReader& arguments, XdrWriter& results);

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
    std::vector<Procedure> procedures;  // indexed by procedure number

    const Procedure* procedure(std::uint8_t number) const {
        return number < procedures.size() ? &procedures[number] : nullptr;
    }
};

// The id of a service that is not exported, as the name lookup answers it.
constexpr std::uint16_t kNoService = 0xFFFF;

class ServiceTable {
  public:
    ServiceTable();
    // Answers the service with `id`, or null.
    const Service* find(std::uint16_t id) const;
    // Answers the id of (name, version), or kNoService.
    std::uint16_t lookup(const std::string& name, std::int32_t version) const;
    // Adds a service under the next free id and answers that id.
    std::uint16_t add(std::string name, std::int32_t version, std::vector<Procedure> procedures);

  private:
    std::vector<Service> services_;
};

// The procedures of the DTC's ecomconnection service (id 0).
std::vector<Procedure> ecomconnectionProcedures();

}  // namespace dtcsim
