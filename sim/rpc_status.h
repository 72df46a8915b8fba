// The RPC status codes as the DTC answers them in byte 2 of a reply header (the host's clnt_call
// reports the same numbers).
#pragma once

#include <cstdint>

namespace dtcsim {

enum RpcStatus : std::uint8_t {
    kStatusOk = 0,
    kStatusBadService = 1,
    kStatusBadProcedure = 2,
    kStatusCannotDecode = 3,
    kStatusCannotEncode = 4,
};

}  // namespace dtcsim
