// Building and reading the bytes that travel between the host and the simulated DTC, for tests:
// the 8-byte RPC header in the host's order, XDR units, strings and the port-0 client-id prefix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k2test {

using Bytes = std::vector<std::uint8_t>;

inline void putLittle32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void putXdr(Bytes& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void putXdrString(Bytes& out, const std::string& text) {
    putXdr(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), (4 - text.size() % 4) % 4, 0);
}
inline std::uint32_t little32(const Bytes& in, std::size_t at) {
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 |
           static_cast<std::uint32_t>(in[at + 3]) << 24;
}
inline std::uint32_t xdr32(const Bytes& in, std::size_t at) {
    return static_cast<std::uint32_t>(in[at]) << 24 | in[at + 1] << 16 | in[at + 2] << 8 |
           in[at + 3];
}

// An RPC request: header (service, procedure, direction 1, client id, sequence) and arguments.
inline Bytes rpcRequest(std::uint16_t service, std::uint8_t procedure, std::uint16_t client,
                        std::uint16_t sequence, const Bytes& arguments = {}) {
    Bytes out{static_cast<std::uint8_t>(service),
              static_cast<std::uint8_t>(service >> 8),
              procedure,
              1,
              static_cast<std::uint8_t>(client),
              static_cast<std::uint8_t>(client >> 8),
              static_cast<std::uint8_t>(sequence),
              static_cast<std::uint8_t>(sequence >> 8)};
    out.insert(out.end(), arguments.begin(), arguments.end());
    return out;
}

// The arguments of ecomconnection procedure 2: name, version.
inline Bytes lookupArguments(const std::string& name, std::int32_t version) {
    Bytes out;
    putXdrString(out, name);
    putXdr(out, static_cast<std::uint32_t>(version));
    return out;
}

// A port-0 message: the client id in front of the body.
inline Bytes withPrefix(std::uint32_t clientId, const Bytes& body) {
    Bytes out;
    putLittle32(out, clientId);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace k2test
