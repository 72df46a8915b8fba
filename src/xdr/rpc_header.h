// The 8-byte RPC header at the start of every RPC message, in the host's byte order:
//   request: service id (16), procedure (8), direction 1 (8), caller's client id (16), sequence
//   (16) reply:   0 (16), status (8), direction 2 (8), sequence of the call (16), 0 (16)
#pragma once

#include <cstdint>
#include <cstring>

namespace ZK_CORE::DTC {

constexpr uint8_t kDirectionCall = 1;
constexpr uint8_t kDirectionReply = 2;

struct RpcHeader {
    uint8_t bytes[8];

    uint16_t word(int at) const {
        uint16_t value;
        std::memcpy(&value, bytes + at, 2);
        return value;
    }
    void setWord(int at, uint16_t value) { std::memcpy(bytes + at, &value, 2); }

    uint16_t serviceId() const { return word(0); }
    uint8_t procedure() const { return bytes[2]; }
    uint8_t status() const { return bytes[2]; }
    uint8_t direction() const { return bytes[3]; }
    uint16_t clientId() const { return word(4); }
    uint16_t sequence() const { return word(6); }
};
static_assert(sizeof(RpcHeader) == 8, "the RPC header is 8 bytes");

// Header bytes of a request.
inline RpcHeader requestHeader(uint16_t service, uint8_t procedure, uint16_t client,
                               uint16_t sequence) {
    RpcHeader header{};
    header.setWord(0, service);
    header.bytes[2] = procedure;
    header.bytes[3] = kDirectionCall;
    header.setWord(4, client);
    header.setWord(6, sequence);
    return header;
}

// Header bytes of a reply: status, direction 2, the call's sequence number as a 32-bit word.
inline RpcHeader replyHeader(uint8_t status, uint16_t sequence) {
    RpcHeader header{};
    header.bytes[2] = status;
    header.bytes[3] = kDirectionReply;
    const uint32_t word = sequence;
    std::memcpy(header.bytes + 4, &word, 4);
    return header;
}

}  // namespace ZK_CORE::DTC
