// The target memory procedures (see memory_service.h).
#include "memory_service.h"

#include "dtc.h"
#include "modules.h"
#include "xdr/ecomconnection_protocol.h"

namespace dtcsim {

namespace ecom = ZK_CORE::DTC::ecomconnection;
using ZK_CORE::DTC::NoRecord;

namespace {

// A fill or a call list larger than these is a fault of the host, not a module.
constexpr std::uint32_t kLongestFill = 16u << 20;
constexpr std::uint32_t kLongestCallList = 1024;
constexpr const char* kMemoryFull = "the simulated target memory is full";

std::uint32_t unsignedOf(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// 3: memory of a class, aligned; status 0 and its address, or a failure status and 0.
RpcStatus allocate(CallContext& call, ecom::AllocateArguments& in, ecom::AllocateResult& out) {
    const std::string memoryClass = in.memoryClass ? in.memoryClass : "";
    const Allocation allocation = call.dtc.target().allocate(memoryClass, in.size, in.alignment);
    out.status = allocation.status;
    out.address = static_cast<std::int32_t>(allocation.address);
    nlohmann::json event{{"connection", call.connection},
                         {"class", memoryClass},
                         {"size", in.size},
                         {"alignment", in.alignment},
                         {"status", allocation.status},
                         {"address", allocation.address}};
    if (!allocation.reason.empty()) event["reason"] = allocation.reason;
    call.dtc.journal().record("allocate", event);
    return kStatusOk;
}

// 4 (one-way): the bytes at the address.
RpcStatus write(CallContext& call, ecom::WriteArguments& in, NoRecord&) {
    const std::uint32_t address = unsignedOf(in.address);
    const bool written = call.dtc.target().bytes().write(
        address, reinterpret_cast<const std::uint8_t*>(in.bytes), in.length);
    if (!call.dtc.journal().enabled()) return kStatusOk;
    nlohmann::json event{{"connection", call.connection},
                         {"address", address},
                         {"length", in.length},
                         {"via", "ecomconnection"}};
    if (!written) event["refused"] = kMemoryFull;
    call.dtc.journal().record("memory_write", event);
    return kStatusOk;
}

// 5 (one-way): the value as little-endian words over the length.
RpcStatus fill(CallContext& call, ecom::FillArguments& in, NoRecord&) {
    const std::uint32_t address = unsignedOf(in.address), length = unsignedOf(in.length);
    nlohmann::json event{{"connection", call.connection},
                         {"address", address},
                         {"length", length},
                         {"value", unsignedOf(in.value)},
                         {"via", "ecomconnection"}};
    if (length > kLongestFill)
        event["refused"] = "longer than " + std::to_string(kLongestFill) + " bytes";
    else if (!call.dtc.target().bytes().fill(address, length, unsignedOf(in.value)))
        event["refused"] = kMemoryFull;
    call.dtc.journal().record("memory_fill", event);
    return kStatusOk;
}

// 6: up to 1024 bytes from the address; a length outside 1 to 1024 answers no bytes, which the
// host takes as a failed read.
RpcStatus read(CallContext& call, ecom::ReadArguments& in, ecom::ReadResult& out) {
    const std::uint32_t address = unsignedOf(in.address);
    if (in.length >= 1 && unsignedOf(in.length) <= ecom::kMaxTransfer)
        call.scratch = call.dtc.target().bytes().read(address, unsignedOf(in.length));
    out.bytes = reinterpret_cast<char*>(call.scratch.data());
    out.length = static_cast<std::uint32_t>(call.scratch.size());
    call.dtc.journal().record("memory_read", {{"connection", call.connection},
                                              {"address", address},
                                              {"length", in.length},
                                              {"count", out.length}});
    return kStatusOk;
}

// 7 (one-way): starts the module whose entry is the address.
RpcStatus callEntry(CallContext& call, ecom::CallArguments& in, NoRecord&) {
    startModule(call.dtc, call.connection, unsignedOf(in.address));
    return kStatusOk;
}

// 8 (one-way): a table of code addresses (a module's constructors); the DTC runs no target code,
// so it journals them.
RpcStatus callList(CallContext& call, ecom::CallListArguments& in, NoRecord&) {
    const std::uint32_t address = unsignedOf(in.address);
    nlohmann::json event{
        {"connection", call.connection}, {"address", address}, {"count", in.count}};
    if (in.count < 0 || unsignedOf(in.count) > kLongestCallList) {
        event["refused"] = "count outside 0 to " + std::to_string(kLongestCallList);
    } else {
        const auto table = call.dtc.target().bytes().read(address, unsignedOf(in.count) * 4);
        nlohmann::json entries = nlohmann::json::array();
        for (std::size_t at = 0; at < table.size(); at += 4)
            entries.push_back(table[at] | table[at + 1] << 8 | table[at + 2] << 16 |
                              static_cast<std::uint32_t>(table[at + 3]) << 24);
        event["entries"] = entries;
    }
    call.dtc.journal().record("call_list", event);
    return kStatusOk;
}

}  // namespace

std::vector<Procedure> memoryProcedures() {
    return {
        recordRow<ecom::Allocate, allocate>(), recordRow<ecom::Write, write>(),
        recordRow<ecom::Fill, fill>(),         recordRow<ecom::Read, read>(),
        recordRow<ecom::Call, callEntry>(),    recordRow<ecom::CallList, callList>(),
    };
}

}  // namespace dtcsim
