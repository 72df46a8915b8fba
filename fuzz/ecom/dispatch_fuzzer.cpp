// Feeds arbitrary messages, as the receive pump would hand them over, to the host's dispatcher
// with the host's own services registered. The message lies in a heap buffer of exactly its
// rounded length and the reply area has exactly the pump's capacity, so that any read or write
// past either is caught. The answer record has no connection: every reply fails to send and is
// reported on standard output, which goes to /dev/null here.
//
// Checked for every message: a call is never taken for the awaited reply; a reply is returned
// with its header copied; a message too short for a header is dropped with status 10; a served
// call leaves the waiting caller's header as it was; the request stream stays inside the
// message; and (through LeakSanitizer) whatever decoding allocated is released.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ecom/ecom_message.h"
#include "rpc/service_registry.h"
#include "xdr/xdr_rpc_header.h"

using namespace ZK_CORE::DTC;

namespace {

constexpr uint8_t kWaitingStatus = 8;  // RPCENV_GetMsg presets the caller's status to this

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The reply area with the pump's 4-byte headroom in front of it for the client-id prefix.
struct ReplyArea {
    ReplyArea() : storage(new uint8_t[kEcomClientIdSize + kEcomMaxBody]) {}
    uint8_t* start() { return storage.get() + kEcomClientIdSize; }
    std::unique_ptr<uint8_t[]> storage;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every reply's failed send prints a line; the fuzzer's own output is on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    initializeHostRpc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kEcomMaxMessage) return 0;
    // The pump decodes over the length rounded up to whole words.
    const uint32_t length = static_cast<uint32_t>((size + 3) & ~size_t{3});
    std::vector<uint8_t> message(data, data + size);
    message.resize(length, 0);
    message.shrink_to_fit();

    static ReplyArea reply;
    const uint8_t preset[kRpcHeaderSize] = {0xA5, 0xA5, kWaitingStatus, 0, 0xA5, 0xA5, 0xA5, 0xA5};
    RpcHeader header = RpcHeader::parse(preset);
    HandleECom answer = {0, 0, 0, 0, nullptr};
    xdr_stream in{};

    const DispatchResult result =
        dispatchMessage(&in, message.data(), length, reply.start(), kEcomMaxBody, &header, &answer);

    check(in.cursor >= message.data() && in.cursor <= message.data() + length);
    if (length < kRpcHeaderSize) {
        check(result == DispatchResult::keepWaiting);
        check(header.status() == RPC_BAD_REPLY);
        return 0;
    }
    const uint8_t direction = message[3];
    if (direction == 2) {
        check(result == DispatchResult::replyForWaiter);
        check(std::memcmp(header.bytes, message.data(), kRpcHeaderSize) == 0);
        return 0;
    }
    // A call (direction 0 or 1) never ends the wait; another direction ends it once answered
    // (a one-way procedure answers nothing and the wait goes on).
    check(result != DispatchResult::replyForWaiter);
    if (direction <= 1) check(result == DispatchResult::keepWaiting);
    check(std::memcmp(header.bytes, preset, sizeof preset) == 0);
    // The reply goes back to the caller named in the request.
    check(answer.port == static_cast<int16_t>(message[4] | message[5] << 8));
    return 0;
}
