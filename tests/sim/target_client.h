// The target memory side of a host connection to the simulator: procedures 2 to 8 of
// ecomconnection (lookup, allocate, write, fill, read, call, call list) and probesvc's scan chain,
// each one call with the shared records. One-way procedures are followed by a ping, so that the
// DTC has done them when the call returns.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sim/sim_client.h"
#include "xdr/ecomconnection_protocol.h"
#include "xdr/probesvc_protocol.h"

namespace k2test {

namespace ecom = ZK_CORE::DTC::ecomconnection;

class TargetClient : public SimClient {
  public:
    explicit TargetClient(SimAdapter& io) : SimClient(io, "dtc_io") {}

    // (status, address) of procedure 3.
    std::pair<int, std::uint32_t> allocate(const std::string& memoryClass, std::int32_t size,
                                           std::int32_t alignment) {
        ecom::AllocateArguments in{const_cast<char*>(memoryClass.c_str()), size, alignment};
        ecom::AllocateResult out{};
        EXPECT_EQ(callRecord<ecom::Allocate>(ecom::kServiceId, in, &out), 0);
        return {out.status, static_cast<std::uint32_t>(out.address)};
    }
    void write(std::uint32_t address, Bytes bytes) {
        ecom::WriteArguments in{reinterpret_cast<char*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size()),
                                static_cast<std::int32_t>(address)};
        callRecord<ecom::Write>(ecom::kServiceId, in);
        sync();
    }
    void writeText(std::uint32_t address, const std::string& text) {
        write(address, Bytes(text.begin(), text.end()));
    }
    // Little-endian words, the target's order.
    void writeWords(std::uint32_t address, const std::vector<std::uint32_t>& words) {
        Bytes bytes;
        for (std::uint32_t word : words) putLittle32(bytes, word);
        write(address, bytes);
    }
    void fill(std::uint32_t address, std::int32_t length, std::uint32_t value) {
        ecom::FillArguments in{static_cast<std::int32_t>(address), length,
                               static_cast<std::int32_t>(value)};
        callRecord<ecom::Fill>(ecom::kServiceId, in);
        sync();
    }
    Bytes read(std::uint32_t address, std::int32_t length) {
        ecom::ReadArguments in{static_cast<std::int32_t>(address), length};
        ecom::ReadResult out{};
        EXPECT_EQ(callRecord<ecom::Read>(ecom::kServiceId, in, &out), 0);
        Bytes bytes(out.bytes, out.bytes + out.length);
        release(out);
        return bytes;
    }
    void call(std::uint32_t address) {
        ecom::CallArguments in{static_cast<std::int32_t>(address)};
        callRecord<ecom::Call>(ecom::kServiceId, in);
        sync();
    }
    void callList(std::uint32_t address, std::int32_t count) {
        ecom::CallListArguments in{static_cast<std::int32_t>(address), count};
        callRecord<ecom::CallList>(ecom::kServiceId, in);
        sync();
    }
    std::uint16_t lookup(const std::string& name, std::int32_t version = 0) {
        ecom::LookupArguments in{const_cast<char*>(name.c_str()), version};
        ecom::StatusValue out{};
        EXPECT_EQ(callRecord<ecom::Lookup>(ecom::kServiceId, in, &out), 0);
        return out.value;
    }
    // The IDCODEs probesvc answers on `service`; status and IDs.
    std::vector<std::uint32_t> scanChain(std::uint16_t service) {
        ZK_CORE::DTC::NoRecord none;
        ZK_CORE::DTC::probesvc::ScanChainResult out{};
        EXPECT_EQ(callRecord<ZK_CORE::DTC::probesvc::ScanChain>(service, none, &out), 0);
        EXPECT_EQ(out.status, 0);
        std::vector<std::uint32_t> ids(out.idcodes, out.idcodes + out.count);
        release(out);
        return ids;
    }

    // A module as the loader leaves one: memory allocated for it, the service descriptor at
    // its start and the name after it; then its entry called. Answers the entry.
    std::uint32_t startModule(const std::string& name, std::int32_t version = 0) {
        const auto [status, address] = allocate("ext_data", 96, 8);
        EXPECT_EQ(status, 0);
        writeWords(address, {0x4B325356, address + 16, static_cast<std::uint32_t>(version)});
        writeText(address + 16, name + std::string(1, '\0'));
        call(address);
        return address;
    }

  private:
    void sync() {
        ZK_CORE::DTC::NoRecord none;
        ecom::StatusValue out{};
        EXPECT_EQ(callRecord<ecom::Ping>(ecom::kServiceId, none, &out), 0);
    }
};

}  // namespace k2test
