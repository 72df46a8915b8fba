// RPCENV operations that move messages: the message area, send to a port, the receive pump with
// its QLNK relay, and the drain. No allocation on the message path: outgoing messages are built in
// the one message area, incoming ones land in the handle's fixed buffers.
#include <cstring>

#include <kestrel2/dtc_io.h>

#include "ecom/dynamic_library.h"
#include "ecom/rpcenv.h"
#include "ecom/rpcenv_exception.h"
#include "logging/ecom_logger.h"
#include "platform/platform.h"
#include "utilities/byte_order.h"

namespace ZK_CORE::DTC {
namespace {

// A 4-byte headroom word, then the area. Requests are built 4 bytes into the area so that the
// client-id prefix fits in front of them; replies are built at the area's start, their prefix
// going into the headroom.
alignas(8) uint8_t messageStorage[kEcomClientIdSize + kEcomMaxMessage];
uint8_t* const messageArea = messageStorage + kEcomClientIdSize;

RpcenvHandle* lastHandle = nullptr;
HandleECom answerRecord = {0, 0, 0, 0, nullptr};

MessageDispatcher dispatcher = nullptr;

// The host's QLNK library, tried once, unloaded when the driver is.
using QlnkProcessBuffer = int (*)(void* buffer, unsigned length);
int dropQlnkBuffer(void*, unsigned) { return 0; }
QlnkProcessBuffer qlnkProcess = dropQlnkBuffer;
bool qlnkTried = false;
DynamicLibrary qlnkLibrary;

constexpr int kChannelPollLimit = 10;
constexpr const char* kNoDispatcher =
    "no message dispatcher installed (the driver's layers were not installed)";
constexpr int32_t kDrainWaitMs = 100;

DTC_Logger* logger() { return getEcomLogger(nullptr); }

void checkHandle(RpcenvHandle* handle) {
    // A client record of a host-local service carries the connection word 0xFFFFFFFF: there is
    // no ECOM connection behind it to send on or read from.
    if (!handle || reinterpret_cast<uintptr_t>(handle) == kLocalConnectionWord || handle->type != 1)
        RPCENV_THROW(E_RPCENV_FILEHANDLE, nullptr);
    if (!handle->connection) RPCENV_THROW(E_RPCENV_CONN, nullptr);
}

// Routes up to ten waiting QLNK messages without waiting for any.
void pollChannel(RpcenvHandle* handle) {
    for (int i = 0; i < kChannelPollLimit; ++i) {
        uint32_t sender = 0, port = 0, length = 0;
        if (handle->channel->receive(&sender, &port, handle->channelBuffer, kEcomMaxMessage,
                                     &length, DTC_IO_NO_WAIT) != DTC_IO_OK ||
            length == 0) {
            return;
        }
        routeQlnkBuffer(handle->channelBuffer, length);
    }
}

// Receives with 100 ms waits until a receive fails; answers how many messages it dropped.
int drain(IOAdapter_Connection* connection, uint8_t* buffer) {
    int dropped = 0;
    uint32_t sender = 0, port = 0, length = 0;
    while (connection->receive(&sender, &port, buffer, kEcomMaxMessage, &length, kDrainWaitMs) ==
           DTC_IO_OK) {
        ++dropped;
    }
    return dropped;
}

}  // namespace

void setMessageDispatcher(MessageDispatcher installed) { dispatcher = installed; }

void* RPCENV_GetBuf(unsigned) {
    logger()->logMessage("RPCENV_GetBuf() called\n");
    return messageArea + kEcomClientIdSize;
}

void RPCENV_FreeBuf(void*) { logger()->logMessage("RPCENV_FreeBuf() called\n"); }

int RPCENV_Send_Port(RpcenvHandle* handle, int port, void* data, unsigned size) {
    logger()->logMessage("RPCENV_Send_Port( to_id = 0x%x) called\n", static_cast<unsigned>(port));
    try {
        checkHandle(handle);
        uint8_t* start = static_cast<uint8_t*>(data);
        if (port == 0) {
            start -= kEcomClientIdSize;
            storeLittle32(start, handle->clientId);
            size += kEcomClientIdSize;
        }
        uint32_t sent = 0;
        if (handle->connection->send(handle->peer, static_cast<uint32_t>(port), start, size,
                                     &sent) != 0) {
            RPCENV_THROW(E_RPCENV_IO_ERROR, handle->connection->getLastError().c_str());
        }
        logger()->logMessage(
            "RPCENV_Send_Port() sent: msg [type = %d, size = %d, client_id = 0x%08x]\n", port,
            static_cast<int>(size), handle->clientId);
        return 1;
    } catch (const RpcenvException& exception) {
        reportException(true, exception);
        return 0;
    }
}

int RPCENV_GetMsg(RpcenvHandle* handle, xdr_stream* in, RpcHeader* header) {
    logger()->logMessage("RPCENV_GetMsg() called\n");
    try {
        checkHandle(handle);
        if (!header || !in) RPCENV_THROW(E_RPCENV_PARAM, nullptr);
        if (handle != lastHandle) {
            answerRecord.client_id = static_cast<uint16_t>(RPCENV_getpid(handle));
        }
        header->setStatus(RPC_RECEIVE_FAILED);
        header->setDirection(0);
        // Without a dispatcher no message could be recognised as the reply: waiting would only
        // throw the DTC's messages away until the adapter's bound, or forever.
        if (!dispatcher) RPCENV_THROW(E_RPCENV_FAIL, kNoDispatcher);
        for (;;) {
            if (handle->channel) pollChannel(handle);
            uint32_t sender = 0, port = 0, length = 0;
            const int32_t received = handle->connection->receive(
                &sender, &port, handle->mainBuffer, kEcomMaxMessage, &length, DTC_IO_WAIT_FOREVER);
            if (received == DTC_IO_NO_MESSAGE) return 0;
            if (received != DTC_IO_OK) {
                RPCENV_THROW(E_RPCENV_IO_ERROR, handle->connection->getLastError().c_str());
            }
            logger()->logMessage(
                "RPCENV_GetMsg() received: msg [type = %d, size = %d, sender = %08x]\n",
                static_cast<int>(port), static_cast<int>(length), sender);
            handle->peer = sender;
            lastHandle = handle;
            answerRecord.connection = handle;
            const uint32_t words = length > kEcomMaxMessage ? kEcomMaxMessage : (length + 3) & ~3u;
            switch (dispatcher(in, handle->mainBuffer, words, messageArea, kEcomMaxBody, header,
                               &answerRecord)) {
                case DispatchResult::keepWaiting:
                    continue;
                case DispatchResult::replyForWaiter:
                    return 1;
                case DispatchResult::stopWaiting:
                    return 0;
            }
            return 0;
        }
    } catch (const RpcenvException& exception) {
        reportException(true, exception);
        return 0;
    }
}

int RPCENV_DiscardMsg(RpcenvHandle* handle) {
    logger()->logMessage("RPCENV_DiscardMsg() called\n");
    try {
        checkHandle(handle);
        int dropped = 0;
        if (handle->channel) dropped += drain(handle->channel, handle->channelBuffer);
        dropped += drain(handle->connection, handle->mainBuffer);
        return dropped > 0 ? 1 : 0;
    } catch (const RpcenvException& exception) {
        reportException(true, exception);
        return 0;
    }
}

int routeQlnkBuffer(void* buffer, unsigned length) {
    if (!qlnkTried) {
        qlnkTried = true;
        const std::string name = std::string("qlnk") + platform::kLibrarySuffix;
        if (qlnkLibrary.load(name.c_str())) {
            void* function = qlnkLibrary.getFunction("QLNK_Process_Buffer");
            if (!function) function = qlnkLibrary.getFunction("_QLNK_Process_Buffer");
            if (function) qlnkProcess = reinterpret_cast<QlnkProcessBuffer>(function);
        }
    }
    return qlnkProcess(buffer, length);
}

void releaseQlnkLibrary() {
    qlnkProcess = dropQlnkBuffer;
    qlnkLibrary.unload();
}

}  // namespace ZK_CORE::DTC
