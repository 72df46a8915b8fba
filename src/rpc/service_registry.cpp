#include "rpc/service_registry.h"

#include <cstring>
#include <new>

#include "ecom/rpcenv.h"
#include "utilities/name_table.h"
#include "xdr/rpc_header.h"
#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_rpc_header.h"

namespace ZK_CORE::DTC {
namespace {

// The link matters only while the slot is free; registration leaves its old value in place.
struct ServiceSlot {
    ServiceSlot* nextFree;
    const svc_method* methods;  // null while free
};

// The table entry must stay the first member, because lookupService casts the entry it finds back
// to this type.
struct ServiceName {
    name_table_entry header;
    int32_t version;
    uint16_t slot;
};

ServiceSlot slots[kServiceSlots];
ServiceSlot* freeSlots = nullptr;
name_table names;
// Aligned so that argument records with 8-byte members can be decoded in place.
alignas(8) uint8_t argumentArea[kArgumentAreaSize];

// The count is stored in the four bytes just before the first method, so a plain array of methods
// cannot be registered. With a count of 9, procedures 0 to 8 are accepted.
uint32_t methodCount(const svc_method* methods) {
    uint32_t count;
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(methods) - sizeof count, sizeof count);
    return count;
}

// The reply to a call: its status, and the encoded result when the status is 0.
void sendReply(xdr_stream* reply, uint8_t* reserved, uint8_t status, uint16_t sequence,
               HandleECom* answer) {
    // The header is written last, into the space reserved at the front, because the status is
    // known only after the result has been encoded.
    RpcHeader::reply(status, sequence).storeTo(reserved);
    RPCENV_Send_Port(answer->connection, answer->port, reply->base, xdrmem_getpos(reply));
}

// Runs a procedure that exists; answers its status.
uint8_t serve(const svc_method& method, xdr_stream* in, xdr_stream* reply, HandleECom* answer) {
    void* arguments = argumentArea;
    if (method.argument_codec) {
        // The argument area holds 256 bytes: a larger record cannot be decoded into it.
        if (method.argument_size > kArgumentAreaSize) return RPC_CANT_DECODE_ARGS;
        // Lets a handle among the arguments decode into one that calls back over the caller's
        // connection and port.
        in->context = answer;
        // String codecs allocate only when the pointer is null; bytes left from an earlier call
        // would be taken for a buffer to fill.
        std::memset(argumentArea, 0, method.argument_size);
        if (!call_indirect_xdr_func(method.argument_codec, in, arguments)) {
            // Fields decoded before the failure may own memory. Those not reached are still zero,
            // so the freeing pass has nothing to release there.
            in->operation = XDR_FREE;
            call_indirect_xdr_func(method.argument_codec, in, arguments);
            return RPC_CANT_DECODE_ARGS;
        }
    }
    // A missing stub counts as a null result: an encoding failure if the method has a result
    // codec, success if it is one-way.
    void* result = method.stub ? method.stub(answer, arguments) : nullptr;
    uint8_t status = RPC_OK;
    if (method.result_codec) {
        if (!result || !call_indirect_xdr_func(method.result_codec, reply, result)) {
            status = RPC_CANT_ENCODE_RESULT;
        }
    }
    // Freed only after the result is encoded, since a result may point into the arguments.
    if (method.argument_codec) {
        in->operation = XDR_FREE;
        call_indirect_xdr_func(method.argument_codec, in, arguments);
    }
    return status;
}

}  // namespace

void setupServiceRegistry() {
    for (uint32_t i = 0; i < kServiceSlots; ++i) {
        slots[i].methods = nullptr;
        slots[i].nextFree = i + 1 < kServiceSlots ? &slots[i + 1] : nullptr;
    }
    // Slots are handed out in ascending order from here, which is why the service registered first
    // gets id 0.
    freeSlots = &slots[0];
    name_table_init(&names, 3);
    xdr_use_network_order();
}

uint16_t lookupService(const char* name, int32_t version) {
    if (!name) return HANDLE_ECOM_NO_SERVICE;
    auto* entry = reinterpret_cast<ServiceName*>(
        name_table_find(&names, name, static_cast<uint32_t>(version)));
    return entry ? entry->slot : HANDLE_ECOM_NO_SERVICE;
}

// The caller must have set the connection in `answer`; the service id and port are filled in here
// from the request.
DispatchResult dispatchMessage(xdr_stream* in, uint8_t* message, uint32_t length,
                               uint8_t* replyArea, uint32_t replyCapacity, RpcHeader* header,
                               HandleECom* answer) {
    xdrmem_create(in, message, length, XDR_DECODE);
    // Calls from the DTC are decoded into a header of their own, so that the caller's record
    // keeps its "no reply" status while they are served.
    RpcHeader request{};
    if (!xdr_rpc_header(in, request.bytes)) {
        header->setStatus(RPC_BAD_REPLY);
        return DispatchResult::keepWaiting;
    }
    // The stream now stands just behind the header, so the waiting caller can decode its results
    // from it directly.
    if (request.direction() == kDirectionReply) {
        *header = request;
        return DispatchResult::replyForWaiter;
    }
    xdr_stream reply{};
    xdrmem_create(&reply, replyArea, replyCapacity, XDR_ENCODE);
    uint8_t* reserved = xdrmem_inline(&reply, kRpcHeaderSize);
    answer->service_id = request.serviceId();
    answer->port = static_cast<int16_t>(request.clientId());

    const uint16_t service = request.serviceId();
    uint8_t status;
    // Ids from 20 up and free slots are refused before the method count is read through the table
    // pointer.
    if (service >= kServiceSlots || !slots[service].methods) {
        status = RPC_BAD_HANDLE;
    } else if (request.procedure() >= methodCount(slots[service].methods)) {
        status = RPC_BAD_METHOD;
    } else {
        const svc_method& method = slots[service].methods[request.procedure()];
        // A one-way method stays silent only on success; if its arguments cannot be decoded, the
        // status is still sent back.
        status = serve(method, in, &reply, answer);
        // one-way: nothing goes back
        if (!method.result_codec && status == RPC_OK) return DispatchResult::keepWaiting;
    }
    // Drops a partly encoded result, so a failed call is answered with the header alone.
    if (status != RPC_OK) xdrmem_setpos(&reply, kRpcHeaderSize);
    sendReply(&reply, reserved, status, request.sequence(), answer);
    // A call's direction is 1; the DTC marks nothing else, and any other direction ends the wait.
    return request.direction() <= kDirectionCall ? DispatchResult::keepWaiting
                                                 : DispatchResult::stopWaiting;
}

}  // namespace ZK_CORE::DTC

extern "C" KESTREL2_API int32_t svc_register(const svc_record* records, int32_t count) {
    using namespace ZK_CORE::DTC;
    if (count > 0 && !records) return 0;
    for (int32_t i = 0; i < count; ++i) {
        // A record without a method table would be read at its count word on the first call.
        if (!records[i].methods) return 0;
        ServiceSlot* slot = freeSlots;
        if (!slot) return 0;
        freeSlots = slot->nextFree;
        slot->methods = records[i].methods;
        auto* entry = new (std::nothrow) ServiceName{};
        if (!entry) continue;
        entry->version = records[i].version;
        entry->slot = static_cast<uint16_t>(slot - slots);
        ZK_CORE::name_table_insert(&names, &entry->header, records[i].name ? records[i].name : "",
                                   static_cast<uint32_t>(records[i].version));
    }
    return 1;
}
