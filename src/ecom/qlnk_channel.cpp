// The qlnk_ exports: command records from the host's QLNK library to the DTC, sent as ECOM
// messages from the one message area.
#include <cstring>

#include <kestrel2/qlnk.h>

#include "ecom/rpcenv.h"
#include "xdr/qlnk_record.h"

namespace {

using namespace ZK_CORE::DTC;

constexpr uint32_t kFlowControl = 1;
constexpr uint32_t kReset = 5;
constexpr int kResetDrainLimit = 101;

int32_t controlWord = 0;

}  // namespace

extern "C" {

KESTREL2_API int32_t qlnk_send_data(RpcenvHandle* handle, int32_t port, uint32_t command,
                                    uint32_t argument1, uint32_t argument2, int32_t length,
                                    const void* data) {
    // The record and its padded payload must fit the message buffer.
    if (length < 0 || static_cast<uint32_t>(length) > kEcomMaxBody - kQlnkRecordHeaderSize)
        return 0;
    const uint32_t payload = static_cast<uint32_t>(length);
    const uint32_t size = QlnkRecordHeader::recordSize(payload);
    auto* buffer = static_cast<uint8_t*>(RPCENV_GetBuf(size));
    QlnkRecordHeader::forCommand(static_cast<uint16_t>(payload), command, argument1, argument2)
        .storeTo(buffer);
    if (payload > 0) {
        uint8_t* body = buffer + kQlnkRecordHeaderSize;
        if (data) {
            std::memcpy(body, data, payload);
        } else {
            std::memset(body, 0, payload);
        }
        std::memset(body + payload, 0, size - kQlnkRecordHeaderSize - payload);
    }
    const int sent = RPCENV_Send_Port(handle, port, buffer, size);
    RPCENV_FreeBuf(buffer);
    return sent;
}

KESTREL2_API void qlnk_reset(RpcenvHandle* handle, int32_t port) {
    qlnk_send_data(handle, port, kReset, 0xFFFFFFFFu, 0, 0, nullptr);
    // Drains what is pending until a call finds nothing to throw away. The limit of 101 calls ends
    // the loop even when the DTC keeps sending. The drain runs whether or not the reset record was
    // sent.
    for (int calls = 1; calls <= kResetDrainLimit && RPCENV_DiscardMsg(handle) == 1; ++calls) {
    }
}

KESTREL2_API int32_t qlnk_flow_control(RpcenvHandle* handle, int32_t port, int32_t on) {
    // Any nonzero `on` is sent as all ones, not as its own value.
    return qlnk_send_data(handle, port, kFlowControl, on ? 0xFFFFFFFFu : 0, 0, 0, nullptr);
}

KESTREL2_API int32_t qlnk_enable_control(int32_t value) {
    controlWord = value;
    return controlWord;
}

}  // extern "C"
