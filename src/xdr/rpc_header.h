// The 8-byte RPC header at the start of every RPC message. It travels verbatim (not as XDR) in
// the host's byte order, least significant byte first:
//
//   bytes  request (direction 1)        reply (direction 2)
//   0-1    service id                   0
//   2      procedure                    status (the RPC_* codes of kestrel2/rpc.h)
//   3      direction 1                  direction 2
//   4-5    caller's client id           sequence number of the call answered
//   6-7    sequence number              0
//
// The one view of those bytes for the client, the dispatcher, the receive pump and the
// simulator: every field is read and written by name here. Header only; a value type.
#pragma once

#include <cstdint>

#include "utilities/byte_order.h"

namespace ZK_CORE::DTC {

constexpr uint32_t kRpcHeaderSize = 8;
constexpr uint8_t kDirectionCall = 1;
constexpr uint8_t kDirectionReply = 2;

struct RpcHeader {
    uint8_t bytes[kRpcHeaderSize];

    // A request: `service`'s `procedure`, called by `client` with `sequence`.
    static RpcHeader request(uint16_t service, uint8_t procedure, uint16_t client,
                             uint16_t sequence) {
        RpcHeader header{};
        header.setWord(0, service);
        header.bytes[2] = procedure;
        header.bytes[3] = kDirectionCall;
        header.setWord(4, client);
        header.setWord(6, sequence);
        return header;
    }
    // A reply with `status` to the call numbered `sequence`.
    static RpcHeader reply(uint8_t status, uint16_t sequence) {
        RpcHeader header{};
        header.bytes[2] = status;
        header.bytes[3] = kDirectionReply;
        header.setWord(4, sequence);
        return header;
    }
    // The header in the first kRpcHeaderSize bytes at `from`.
    static RpcHeader parse(const uint8_t* from) {
        RpcHeader header;
        for (uint32_t i = 0; i < kRpcHeaderSize; ++i) header.bytes[i] = from[i];
        return header;
    }
    // Writes the header into the kRpcHeaderSize bytes at `to`.
    void storeTo(uint8_t* to) const {
        for (uint32_t i = 0; i < kRpcHeaderSize; ++i) to[i] = bytes[i];
    }

    uint16_t serviceId() const { return loadLittle16(bytes); }
    uint8_t procedure() const { return bytes[2]; }
    uint8_t status() const { return bytes[2]; }
    uint8_t direction() const { return bytes[3]; }
    uint16_t clientId() const { return loadLittle16(bytes + 4); }
    // The request's own sequence number.
    uint16_t sequence() const { return loadLittle16(bytes + 6); }
    // The sequence number of the call that a reply answers.
    uint16_t answeredSequence() const { return loadLittle16(bytes + 4); }

    void setStatus(uint8_t status) { bytes[2] = status; }
    void setDirection(uint8_t direction) { bytes[3] = direction; }

  private:
    void setWord(int at, uint16_t value) { storeLittle16(bytes + at, value); }
};
static_assert(sizeof(RpcHeader) == kRpcHeaderSize, "the RPC header is 8 bytes");

}  // namespace ZK_CORE::DTC
