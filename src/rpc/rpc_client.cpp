// The RPC client: clnt_call and its companions. One request at a time: the send buffer, the
// sequence counter and the last-reply record are process-wide and unlocked, and nothing is
// allocated per call.
#include "rpc/rpc_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <kestrel2/rpc.h>

#include "ecom/ecom_message.h"
#include "ecom/rpcenv.h"
#include "rpc/rpc_call.h"
#include "xdr/ecomconnection_protocol.h"
#include "xdr/rpc_header.h"
#include "xdr/xdr_byte_order.h"
#include "xdr/xdr_rpc_header.h"

using namespace ZK_CORE::DTC;

namespace {

namespace ec = ZK_CORE::DTC::ecomconnection;

// The header and the arguments share this space, so arguments that do not fit behind the header
// end the call with RPC_CANT_ENCODE_ARGS.
constexpr uint32_t kRequestCapacity = kEcomMaxBody;

// Wraps from 65535 back to 0. A call refused for a null client takes no number.
uint16_t sequenceCounter = 0;
// Shared by the calls of all clients, including the lookup inside clnt_create. A one-way call that
// was sent leaves it unchanged.
RpcHeader lastReply{};

// The status code is the index, so the order of the texts is fixed: 3 gives "Cannot decode
// arguments", while 11, one past the table, gives the fallback.
const char* statusText(uint8_t status) {
    static const char* const kTexts[] = {"OK",
                                         "Bad object handle",
                                         "Bad method number",
                                         "Cannot decode arguments",
                                         "Cannot encode result",
                                         "Cannot encode arguments",
                                         "Cannot decode results",
                                         "Send to DSP failed",
                                         "Receive from DSP failed",
                                         "Receive timed out",
                                         "Bad reply received"};
    return status < sizeof kTexts / sizeof kTexts[0] ? kTexts[status] : "Unknown status returned";
}

}  // namespace

namespace ZK_CORE::DTC {

const char* rpcStatusText(uint8_t status) { return statusText(status); }

int32_t lookupRemoteService(HandleECom* nameService, const char* name, int32_t version,
                            uint16_t* serviceId) {
    using Lookup = ec::Lookup;
    Lookup::Arguments arguments;
    arguments.name = const_cast<char*>(name ? name : "");
    arguments.version = version;
    Lookup::Result result;
    result.value = HANDLE_ECOM_NO_SERVICE;
    if (rpc::call<Lookup>(nameService, &arguments, result) != RPC_OK) result.status = 2;
    if (serviceId) *serviceId = result.value;
    return result.status;
}

}  // namespace ZK_CORE::DTC

extern "C" {

// Encodes header and arguments into the shared buffer, sends the used part, then waits for the
// reply. The last parameter is ignored, so it does not limit the wait.
KESTREL2_API int32_t clnt_call(HandleECom* client, uint8_t procedure, xdr_codec encode,
                               void* arguments, xdr_codec decode, void* results, int32_t) {
    if (!client) {
        lastReply.setStatus(RPC_SEND_FAILED);
        return RPC_SEND_FAILED;
    }
    // This record also receives the reply: the wait below gets its address, and the status it
    // holds afterwards is the call's answer.
    RpcHeader header =
        RpcHeader::request(client->service_id, procedure, client->client_id, sequenceCounter++);
    auto* buffer = static_cast<uint8_t*>(RPCENV_GetBuf(0));
    xdr_stream out{};
    xdrmem_create(&out, buffer, kRequestCapacity, XDR_ENCODE);
    xdr_rpc_header(&out, header.bytes);
    if (arguments && !call_indirect_xdr_func(encode, &out, arguments)) {
        lastReply.setStatus(RPC_CANT_ENCODE_ARGS);
        return RPC_CANT_ENCODE_ARGS;
    }
    if (!RPCENV_Send_Port(client->connection, client->port, buffer, xdrmem_getpos(&out))) {
        lastReply.setStatus(RPC_SEND_FAILED);
        return RPC_SEND_FAILED;
    }
    // Without a result codec the call is one-way and ends once the message is sent.
    if (!decode) return RPC_OK;
    xdr_stream in{};
    if (RPCENV_GetMsg(client->connection, &in, &header) == 1) {
        if (header.status() == RPC_OK) {
            // A handle inside the results carries only a service id. xdr_HandleECom takes the
            // connection, port and client id from this record.
            in.context = client;
            if (!call_indirect_xdr_func(decode, &in, results)) {
                header.setStatus(RPC_CANT_DECODE_RESULT);
            }
        }
        // The results are decoded straight from this message, so it is released only after the
        // codec has run, whatever the status.
        RPCENV_FreeBuf(in.base);
    }
    lastReply = header;
    return header.status();
}

KESTREL2_API HandleECom* clnt_create(const char* name, const char*) {
    xdr_use_network_order();
    // The name service on the most recently opened emulator connection that is still open.
    HandleECom nameService = {0, 0, 0, 0, mostRecentHandle("dtc_io")};
    if (nameService.connection) {
        nameService.client_id = static_cast<uint16_t>(RPCENV_getpid(nameService.connection));
        nameService.port = static_cast<int16_t>(RPCENV_getsid(nameService.connection));
    }
    uint16_t serviceId = HANDLE_ECOM_NO_SERVICE;
    if (lookupRemoteService(&nameService, name, ec::kVersion, &serviceId) != 0 ||
        serviceId == HANDLE_ECOM_NO_SERVICE) {
        return nullptr;
    }
    auto* client = static_cast<HandleECom*>(std::malloc(sizeof(HandleECom)));
    if (!client) return nullptr;
    *client = nameService;
    client->service_id = serviceId;
    return client;
}

KESTREL2_API void clnt_destroy(HandleECom* client) { std::free(client); }

// Runs the codec that decoded the results once more, now to free what it allocated. The stream has
// no buffer because freeing moves no bytes.
KESTREL2_API int32_t clnt_freeresult(xdr_codec decode, void* results) {
    xdr_stream stream{};
    stream.operation = XDR_FREE;
    return call_indirect_xdr_func(decode, &stream, results);
}

KESTREL2_API void clnt_perror(HandleECom*, const char* prefix) {
    std::printf("%s; RPC Error Status: %s\n", prefix ? prefix : "", statusText(lastReply.status()));
}

KESTREL2_API int32_t xdr_HandleECom(xdr_stream* stream, HandleECom* handle) {
    if (!stream || !handle) return 0;
    switch (stream->operation) {
        case XDR_ENCODE: {
            int32_t unit = static_cast<int16_t>(handle->service_id);
            return xdr_int(stream, &unit);
        }
        case XDR_DECODE: {
            if (stream->context) *handle = *static_cast<const HandleECom*>(stream->context);
            handle->service_id = HANDLE_ECOM_NO_SERVICE;
            int32_t unit = 0;
            if (!xdr_int(stream, &unit)) return 0;
            handle->service_id = static_cast<uint16_t>(unit);
            return 1;
        }
        case XDR_FREE:
            return 1;
        default:
            return 0;
    }
}

}  // extern "C"
