// The minimal DTC's frame handling (see minimal_dtc.h).
#include "minimal_dtc.h"

#include <cstring>
#include <string>

#include <kestrel2/rpc.h>

#include "ecom/ecom_message.h"
#include "frame.h"
#include "xdr/rpc_header.h"
#include "xdr/xdr_rpc_header.h"

namespace k2bench {

namespace platform = ZK_CORE::platform;
using kestrel_io::FrameHeader;
using kestrel_io::FrameKind;

namespace {

// Plays the DTC's end of a connection by turning each incoming frame into at most one reply. The
// handler's loop takes frames from a FrameReader and passes them to answer(), which picks the
// reply by frame kind, then by port, length and content, and sends it through send(). Nothing is
// remembered between frames except what the reader has buffered, so a call is answered even if no
// open or connect came before it. A failed send ends the handler.
constexpr std::uint32_t kLocalId = 0x4C0C;
constexpr std::uint32_t kReadyState = 0;
constexpr std::uint32_t kResultBytes = 8;  // a short status and a u16, one XDR unit each

bool send(platform::SocketHandle socket, FrameKind kind, std::uint32_t peer, std::uint32_t port,
          const void* payload, std::uint32_t length) {
    std::string error;
    const FrameHeader header{static_cast<std::uint32_t>(kind), length, peer, port};
    return kestrel_io::sendFrame(socket, header, payload, error);
}

bool isConnectRequest(std::uint32_t port, const std::uint8_t* payload, std::uint32_t length) {
    return port == ZK_CORE::DTC::kEcomServerPort && length == 4 &&
           kestrel_io::loadWord(payload) == ZK_CORE::DTC::ECOM_CLIENT_CONNECT;
}

// A port-0 call: the client id, then an RPC header of direction 1.
bool isCall(std::uint32_t port, const std::uint8_t* payload, std::uint32_t length) {
    using namespace ZK_CORE::DTC;
    // The length is tested first, so a header is parsed only from a payload long enough to hold
    // one.
    return port == kEcomServerPort && length >= kEcomClientIdSize + kRpcHeaderSize &&
           RpcHeader::parse(payload + kEcomClientIdSize).direction() == kDirectionCall;
}

bool answerCall(platform::SocketHandle socket, const std::uint8_t* call) {
    using namespace ZK_CORE::DTC;
    const RpcHeader request = RpcHeader::parse(call + kEcomClientIdSize);
    // The zeroed buffer already holds the result: the header fills the front, and the 8 bytes
    // after it stay 0, giving status 0 and value 0.
    std::uint8_t reply[kRpcHeaderSize + kResultBytes] = {};
    // The call's sequence number is sent back so that the caller can match the reply to its call.
    RpcHeader::reply(RPC_OK, request.sequence()).storeTo(reply);
    return send(socket, FrameKind::message, 0, kEcomServerPort, reply, sizeof reply);
}

// Answers one frame; false when the connection should end.
bool answer(platform::SocketHandle socket, const FrameHeader& header, const std::uint8_t* payload) {
    if (header.kind == static_cast<std::uint32_t>(FrameKind::open)) {
        std::uint8_t state[4];
        kestrel_io::storeWord(state, kReadyState);
        return send(socket, FrameKind::openReply, kLocalId, 0, state, sizeof state);
    }
    // True keeps the connection going, so frames of other kinds are dropped without a reply.
    if (header.kind != static_cast<std::uint32_t>(FrameKind::message)) return true;
    if (isConnectRequest(header.port, payload, header.length)) {
        std::uint8_t id[4];
        kestrel_io::storeWord(id, kMinimalDtcClientId);
        return send(socket, FrameKind::message, 0, ZK_CORE::DTC::kEcomConnectResponsePort, id,
                    sizeof id);
    }
    if (isCall(header.port, payload, header.length)) return answerCall(socket, payload);
    return true;
}

}  // namespace

LoopbackPeer::Handler minimalDtcHandler() {
    return [](platform::SocketHandle connection) {
        // The reader belongs to one connection, so bytes left over from it cannot run into the
        // next.
        kestrel_io::FrameReader reader;
        for (;;) {
            FrameHeader header{};
            const std::uint8_t* payload = nullptr;
            // Buffered frames are answered before any wait. One read can bring in several, and
            // waiting first would leave the later ones unanswered while the other end waits for
            // them.
            switch (reader.nextBuffered(header, payload)) {
                case kestrel_io::FrameReader::Status::frame:
                    if (!answer(connection, header, payload)) return;
                    break;
                case kestrel_io::FrameReader::Status::nothing:
                    // One blocking read for more bytes, as the adapter waits.
                    if (reader.waitForBytes(connection) != kestrel_io::FrameReader::Status::nothing)
                        return;
                    break;
                case kestrel_io::FrameReader::Status::oversized:
                    break;
                default:
                    return;
            }
        }
    };
}

}  // namespace k2bench
