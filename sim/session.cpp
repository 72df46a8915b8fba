// What the simulated DTC does with the frames of one adapter connection: the open, the
// ECOM_CLIENT_CONNECT handshake, port-0 prefix stripping, RPC calls to its services, replies
// to its own calls of host services, and QLNK command records (see server.h).
#include <cstring>

#include "firmware_loader.h"
#include "platform/socket.h"
#include "server.h"
#include "xdr/qlnk_record.h"

namespace dtcsim {

namespace platform = ZK_CORE::platform;
using kestrel_io::FrameHeader;
using kestrel_io::FrameKind;
using kestrel_io::loadWord;
using ZK_CORE::DTC::kDirectionCall;
using ZK_CORE::DTC::kDirectionReply;
using ZK_CORE::DTC::kQlnkRecordHeaderSize;
using ZK_CORE::DTC::kRpcHeaderSize;
using ZK_CORE::DTC::QlnkRecordHeader;

namespace {

constexpr std::uint32_t kClientConnect = 0xECCCECCC;
// The DTC answers the handshake on port 1.
constexpr std::uint32_t kHandshakePort = 1;

std::uint32_t byteCount(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(bytes.size());
}

// The open's payload: connection name, NUL, service name, NUL. False when either NUL is missing.
bool parseOpen(const std::uint8_t* payload, std::uint32_t length, std::string& name,
               std::string& service) {
    // A search over zero bytes finds nothing, so an empty payload is refused like any other open
    // without a NUL.
    const auto* firstEnd = static_cast<const std::uint8_t*>(std::memchr(payload, 0, length));
    if (!firstEnd) return false;
    auto nameLength = static_cast<std::size_t>(firstEnd - payload);
    // For "host", NUL, "dtc_io", NUL the length is 12 and nameLength is 4, so 12 - 4 - 1 = 7 bytes
    // are left to search. If the first NUL is the last byte, nothing is left and the open is
    // refused.
    const auto* secondEnd =
        static_cast<const std::uint8_t*>(std::memchr(firstEnd + 1, 0, length - nameLength - 1));
    if (!secondEnd) return false;
    // The outputs are set only after both NULs are found, so a malformed open leaves the session's
    // name and service untouched. Bytes after the second NUL are ignored.
    name.assign(reinterpret_cast<const char*>(payload), nameLength);
    service.assign(reinterpret_cast<const char*>(firstEnd + 1),
                   static_cast<std::size_t>(secondEnd - firstEnd - 1));
    return true;
}

}  // namespace

void Server::handleFrame(Session& session, const FrameHeader& header, const std::uint8_t* payload) {
    if (!session.opened) {
        if (header.kind == static_cast<std::uint32_t>(FrameKind::open))
            return handleOpen(session, payload, header.length);
        return closeSession(session, "protocol error: frame before the open");
    }
    switch (static_cast<FrameKind>(header.kind)) {
        case FrameKind::message:
            return handleMessage(session, header.port, payload, header.length);
        case FrameKind::loader:
            return handleLoader(session, header.port, payload, header.length);
        // A second open on an opened session also ends here, because handleOpen is reachable only
        // while opened is false.
        default:
            return closeSession(session,
                                "protocol error: frame of kind " + std::to_string(header.kind));
    }
}

void Server::handleOpen(Session& session, const std::uint8_t* payload, std::uint32_t length) {
    if (!parseOpen(payload, length, session.name, session.service))
        return closeSession(session, "protocol error: malformed open");

    const Switches& switches = dtc_.switches();
    // Only the firmware loader waits for the firmware: other services run on the DTC's own
    // system, which is up, unless the DTC is in an unusable state.
    std::int32_t state = switches.state;
    if (session.service != "dtc_io" && state == 2) state = 0;
    std::string refusal;
    if (switches.refuseOpen)
        refusal = "open refused by the DTC";
    else if (restarting())
        refusal = "the DTC is restarting";
    else if (session.service != "dtc_io" && session.service != "dtc_conf")
        refusal = "no service " + session.service + " on the DTC";

    std::vector<std::uint8_t> reply;
    kestrel_io::appendWord(reply, static_cast<std::uint32_t>(state));
    reply.insert(reply.end(), refusal.begin(), refusal.end());
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::openReply), byteCount(reply),
                       session.id, refusal.empty() ? 0u : 1u};
    nlohmann::json event{{"connection", session.id},
                         {"name", session.name},
                         {"service", session.service},
                         {"state", state}};
    if (!refusal.empty()) event["refused"] = refusal;
    dtc_.journal().record("open", event);
    // A refused session ends once its answer is out; frames that come before are not served.
    if (!sendFrameOut(session, header, reply, !refusal.empty())) return;
    session.opened = refusal.empty();
}

void Server::handleMessage(Session& session, std::uint32_t port, const std::uint8_t* payload,
                           std::uint32_t length) {
    // The prefix of a port-0 message is the sender's client id; the connect request has none.
    bool connect = port == 0 && length == 4 && loadWord(payload) == kClientConnect;
    // Checked first so that no event is built for each message while the journal is off.
    if (dtc_.journal().enabled()) {
        nlohmann::json event{{"connection", session.id}, {"port", port}, {"length", length}};
        if (port == 0 && length >= 4 && !connect) event["client_id"] = loadWord(payload);
        dtc_.journal().record("message", event);
    }

    Switches& switches = dtc_.switches();
    // The counter moves only while dropAfter is set, and it counts messages of all sessions,
    // connect requests included. With dropAfter 3 the first two are handled and the third closes
    // its connection unhandled, though it has already been journaled.
    if (switches.dropAfter > 0 && ++messagesSeen_ >= switches.dropAfter) {
        // Clearing both values makes the drop happen once; a later setting counts from zero again.
        switches.dropAfter = 0;
        messagesSeen_ = 0;
        return closeSession(session, "dropped");
    }
    if (connect) return handleHandshake(session);
    // Other ports carry no client id, so their body starts at the first byte.
    if (port != 0) return handleBody(session, port, payload, length);
    if (length < 4) {
        dtc_.journal().record("malformed", {{"connection", session.id},
                                            {"port", port},
                                            {"length", length},
                                            {"reason", "port-0 message without client id"}});
        return;
    }
    // The check above keeps this subtraction from wrapping. A message of exactly 4 bytes leaves an
    // empty body, which handleBody journals as malformed.
    handleBody(session, port, payload + 4, length - 4);
}

void Server::handleHandshake(Session& session) {
    std::vector<std::uint8_t> answer;
    kestrel_io::appendWord(answer, session.id);
    // The extra zero word makes the answer two words long instead of one, which is how the switch
    // spoils the handshake.
    if (dtc_.switches().badHandshake) kestrel_io::appendWord(answer, 0);
    session.handshaken = true;
    dtc_.journal().record(
        "handshake",
        {{"connection", session.id}, {"client_id", session.id}, {"answer_length", answer.size()}});
    sendMessage(session, kHandshakePort, answer);
}

void Server::handleBody(Session& session, std::uint32_t port, const std::uint8_t* body,
                        std::uint32_t length) {
    if (QlnkRecordHeader::marked(body, length))
        return handleQlnkRecord(session, port, body, length);
    const char* reason = nullptr;
    if (length < kRpcHeaderSize) reason = "shorter than the RPC header";
    RpcHeader header{};
    if (!reason) {
        header = RpcHeader::parse(body);
        if (header.direction() == kDirectionCall) return handleCall(session, header, body, length);
        if (header.direction() == kDirectionReply)
            return handleHostReply(session, port, header, body, length);
        reason = "unknown RPC direction";
    }
    dtc_.journal().record(
        "malformed",
        {{"connection", session.id}, {"port", port}, {"length", length}, {"reason", reason}});
}

void Server::handleQlnkRecord(Session& session, std::uint32_t port, const std::uint8_t* body,
                              std::uint32_t length) {
    if (length < kQlnkRecordHeaderSize) {
        dtc_.journal().record("malformed", {{"connection", session.id},
                                            {"port", port},
                                            {"length", length},
                                            {"reason", "QLNK record shorter than its header"}});
        return;
    }
    const QlnkRecordHeader record = QlnkRecordHeader::parse(body);
    std::uint32_t payloadLength = record.payloadLength();
    std::uint32_t carried = std::min(payloadLength, length - kQlnkRecordHeaderSize);
    dtc_.journal().record("qlnk", {{"connection", session.id},
                                   {"port", port},
                                   {"command", record.command()},
                                   {"argument1", record.argument1()},
                                   {"argument2", record.argument2()},
                                   {"length", payloadLength},
                                   {"size", length},
                                   {"data", hexText(body + kQlnkRecordHeaderSize, carried)}});
}

// Looks up the procedure, runs it, sends any armed calls and then the reply. An unknown service or
// procedure skips the handler but is still answered, with its error status.
void Server::handleCall(Session& session, const RpcHeader& header, const std::uint8_t* body,
                        std::uint32_t length) {
    const Service* service = dtc_.services().find(header.serviceId());
    const Procedure* procedure = service ? service->procedure(header.procedure()) : nullptr;
    RpcStatus status = !service ? kStatusBadService : !procedure ? kStatusBadProcedure : kStatusOk;
    // The header is written once the status is known; the results go after it.
    std::vector<std::uint8_t> reply(kRpcHeaderSize);
    if (procedure) {
        CallContext call{dtc_, session.id};
        status = procedure->handler(call, body + kRpcHeaderSize, length - kRpcHeaderSize, reply);
        // A failed handler may already have added results; cutting back to the header makes an
        // error reply carry the status alone.
        if (status != kStatusOk) reply.resize(kRpcHeaderSize);
    }
    RpcHeader::reply(status, header.sequence()).storeTo(reply.data());
    if (dtc_.journal().enabled())
        dtc_.journal().record("call", {{"connection", session.id},
                                       {"service", header.serviceId()},
                                       {"procedure", header.procedure()},
                                       {"name", procedure ? procedure->name : ""},
                                       {"client_id", header.clientId()},
                                       {"sequence", header.sequence()},
                                       {"status", status}});
    // The DTC's own calls go out while the host waits for this reply.
    for (auto& call : armedCalls_) sendMessage(session, 0, call);
    // Armed calls go out once, on whichever session's call is handled first after they were armed.
    armedCalls_.clear();
    // A one-way procedure stays silent only on success; a failure is answered all the same. A
    // status of kStatusOk implies that a procedure was found, so the pointer is not read when it
    // is null.
    if (status != kStatusOk || !procedure->oneWay) sendReply(session, std::move(reply));
    // A restart asked for by this call begins once its reply is on its way.
    restartIfRequested();
}

void Server::sendReply(Session& session, std::vector<std::uint8_t> reply) {
    const Switches& switches = dtc_.switches();
    std::uint32_t delay = switches.replyDelayMs + switches.linkDelayMs;
    if (delay == 0 && held_.empty()) return sendMessage(session, 0, reply);
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::message), byteCount(reply), 0, 0};
    held_.push_back(
        HeldFrame{platform::monotonicMilliseconds() + delay, session.id, header, std::move(reply)});
}

// The reply is only journaled; it is not matched here to the call it answers.
void Server::handleHostReply(Session& session, std::uint32_t port, const RpcHeader& header,
                             const std::uint8_t* body, std::uint32_t length) {
    dtc_.journal().record("host_reply",
                          {{"connection", session.id},
                           {"port", port},
                           {"status", header.status()},
                           {"sequence", header.answeredSequence()},
                           {"results", hexText(body + kRpcHeaderSize, length - kRpcHeaderSize)}});
}

}  // namespace dtcsim

namespace dtcsim {

void Server::handleLoader(Session& session, std::uint32_t operation, const std::uint8_t* payload,
                          std::uint32_t length) {
    LoaderAnswer answer;
    if (session.service != "dtc_io") {
        const std::string why = "no firmware loader on " + session.service;
        answer = LoaderAnswer{1, std::vector<std::uint8_t>(why.begin(), why.end())};
    } else {
        answer = serveLoader(dtc_, session.id, operation, payload, length);
    }
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::loaderReply), byteCount(answer.data),
                       0, answer.result};
    sendFrameOut(session, header, answer.data);
}

}  // namespace dtcsim
