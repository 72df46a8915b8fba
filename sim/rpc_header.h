// The 8-byte RPC header at the start of every RPC message, in the host's byte order: service id
// (16 bits), procedure or status (8), direction (8), client id of the caller or sequence number
// being answered (16), sequence number or 0 (16). Used by the simulator's dispatcher and its
// calls to host services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dtcsim {

constexpr std::size_t kRpcHeaderSize = 8;
constexpr std::uint8_t kDirectionCall = 1;
constexpr std::uint8_t kDirectionReply = 2;

// RPC status codes as both ends know them.
enum RpcStatus : std::uint8_t {
    kStatusOk = 0,
    kStatusBadService = 1,
    kStatusBadProcedure = 2,
    kStatusCannotDecode = 3,
    kStatusCannotEncode = 4,
};

struct RpcHeader {
    std::uint16_t service;
    std::uint8_t procedureOrStatus;
    std::uint8_t direction;
    std::uint16_t word4;  // request: caller's client id; reply: sequence answered
    std::uint16_t word6;  // request: sequence number; reply: 0

    // Reads a header from at least kRpcHeaderSize bytes.
    static RpcHeader parse(const std::uint8_t* bytes) {
        return RpcHeader{static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8), bytes[2], bytes[3],
                         static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8),
                         static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8)};
    }
    void appendTo(std::vector<std::uint8_t>& out) const {
        std::uint8_t bytes[kRpcHeaderSize] = {static_cast<std::uint8_t>(service),
                                              static_cast<std::uint8_t>(service >> 8),
                                              procedureOrStatus,
                                              direction,
                                              static_cast<std::uint8_t>(word4),
                                              static_cast<std::uint8_t>(word4 >> 8),
                                              static_cast<std::uint8_t>(word6),
                                              static_cast<std::uint8_t>(word6 >> 8)};
        for (std::uint8_t byte : bytes) out.push_back(byte);
    }
};

}  // namespace dtcsim
