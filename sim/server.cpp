// The simulator's event loop, sessions and control clients (see server.h).
#include "server.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/socket.h"

namespace dtcsim {

namespace platform = ZK_CORE::platform;
using kestrel_io::FrameHeader;
using kestrel_io::FrameKind;
using kestrel_io::FrameReader;

namespace {
// The longest wait of the loop when nothing is due, so a stop request is seen even if a signal
// arrived between two polls.
constexpr int kIdlePollMs = 250;
// A control line longer than this is not a command.
constexpr std::size_t kMaxControlLine = 1 << 20;
// Out of descriptors, accepting is tried again after this long even if none of ours closed.
constexpr std::int64_t kAcceptRetryMs = 1000;
}  // namespace

// Closes the sockets directly and journals nothing; the `close` and `stop` events come from run().
Server::~Server() {
    for (auto& [id, session] : sessions_) platform::closeSocket(session.socket);
    for (auto& client : controls_) platform::closeSocket(client.socket);
    platform::closeSocket(listener_);
    platform::closeSocket(controlListener_);
    // A Unix socket's file outlives its socket: take ours away.
    for (const std::string* address : {&address_, &controlAddress_})
        if (address->rfind("unix:", 0) == 0) platform::removeFile(address->substr(5));
}

// When only the control address fails, the first listener stays open until the destructor closes
// it.
bool Server::start(const std::string& listen, const std::string& control, std::string& error) {
    listener_ = platform::listenSocket(listen, address_, error);
    if (listener_ == platform::kNoSocket) return false;
    controlListener_ = platform::listenSocket(control, controlAddress_, error);
    return controlListener_ != platform::kNoSocket;
}

// The wait ends at whichever comes first: the idle limit, the front held frame or the next accept
// try. With 250 idle and a frame due in 40 ms it is 40; for one already overdue it is 0, so the
// poll does not block.
int Server::pollTimeout(int idleMs) const {
    std::int64_t left = idleMs;
    const std::int64_t now = platform::monotonicMilliseconds();
    if (!held_.empty()) left = std::min(left, held_.front().due - now);
    if (acceptPaused_) left = std::min(left, acceptRetryAt_ - now);
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, idleMs));
}

void Server::run() {
    while (step(kIdlePollMs)) {
    }
    // Frames still waiting in held_ are not sent at a stop; their sessions are closed and
    // journaled first, so that `stop` comes after them.
    for (auto& [id, session] : sessions_)
        if (!session.closing) closeSession(session, "stopped");
    removeClosed();
    dtc_.journal().record("stop");
}

// One turn of the loop: poll, send what is due, read sessions, run control lines, accept, then
// remove what closed. Sessions are only marked as closing during the turn and erased at its end,
// so references to them stay valid in between.
bool Server::step(int timeoutMs) {
    if (platform::stopRequested() || quit_) return false;
    restarting();  // journals the DTC's return in time
    const bool paused = acceptPaused();
    // The listeners keep places 0 and 1 even while paused, because the indexes below count on it:
    // sessions start at 2 and control clients follow them. With three sessions the first control
    // client is at 5.
    sockets_.assign({paused ? platform::kNoSocket : listener_,
                     paused ? platform::kNoSocket : controlListener_});
    sessionIds_.clear();
    for (auto& [id, session] : sessions_) {
        sockets_.push_back(session.socket);
        sessionIds_.push_back(id);
    }
    for (auto& client : controls_) sockets_.push_back(client.socket);
    ready_.assign(sockets_.size(), 0);
    int count = platform::pollReadable(sockets_.data(), ready_.data(), sockets_.size(),
                                       pollTimeout(timeoutMs));
    // Runs whatever the poll returned, since a timeout may be just the moment a held frame falls
    // due. It can mark sessions as closing, which the loop below checks before reading.
    sendDueReplies();
    if (count > 0) {
        std::size_t controlsBefore = controls_.size();
        for (std::size_t i = 0; i < sessionIds_.size(); ++i) {
            auto found = sessions_.find(sessionIds_[i]);
            if (ready_[2 + i] && found != sessions_.end() && !found->second.closing)
                readSession(found->second);
        }
        for (std::size_t i = 0; i < controlsBefore; ++i)
            if (ready_[2 + sessionIds_.size() + i]) readControl(controls_[i]);
        // Accepting comes after the reads, as a new connection was not part of this poll and has
        // no place in ready_.
        if (ready_[0]) acceptSession();
        if (ready_[1]) acceptControl();
    }
    removeClosed();
    // Asked again because a control command of this turn may have set quit_; the loop then ends
    // without another poll.
    return !platform::stopRequested() && !quit_;
}

void Server::acceptSession() {
    bool outOfDescriptors = false;
    platform::SocketHandle socket = platform::acceptSocket(listener_, &outOfDescriptors);
    if (socket == platform::kNoSocket) {
        if (outOfDescriptors) pauseAccepting();
        return;
    }
    // A successful accept ends the shortage, so the next one is reported anew.
    toldOutOfDescriptors_ = false;
    adopt(socket);
}

// A connection that cannot be accepted keeps its listener readable, so polling it again would
// return at once and spin. Both listeners are therefore left out of the poll for a second, or
// until removeClosed frees a descriptor.
void Server::pauseAccepting() {
    acceptPaused_ = true;
    acceptRetryAt_ = platform::monotonicMilliseconds() + kAcceptRetryMs;
    // Retries that fail during the same shortage extend the pause but are not reported again.
    if (toldOutOfDescriptors_) return;
    toldOutOfDescriptors_ = true;
    std::fprintf(stderr,
                 "kestrel2-dtcsim: out of file descriptors: not accepting connections until one "
                 "is free\n");
    dtc_.journal().record("accept_paused", {{"reason", "out of file descriptors"}});
}

bool Server::acceptPaused() {
    if (acceptPaused_ && platform::monotonicMilliseconds() >= acceptRetryAt_) acceptPaused_ = false;
    return acceptPaused_;
}

// The id must not belong to a session still in the map: operator[] would return that session and
// its socket would be overwritten.
void Server::adopt(platform::SocketHandle socket) {
    std::uint32_t id = dtc_.nextClientId();
    Session& session = sessions_[id];
    session.id = id;
    session.socket = socket;
}

void Server::acceptControl() {
    bool outOfDescriptors = false;
    platform::SocketHandle socket = platform::acceptSocket(controlListener_, &outOfDescriptors);
    if (socket == platform::kNoSocket) {
        if (outOfDescriptors) pauseAccepting();
        return;
    }
    toldOutOfDescriptors_ = false;
    controls_.push_back(ControlClient{socket, {}, false});
}

// One read per readiness: the poll of the next turn tells whether more came, which spares a
// read that would find nothing after every message.
void Server::readSession(Session& session) {
    FrameReader& reader = session.reader;
    do {
        auto status = reader.readAvailable(session.socket);
        if (status == FrameReader::Status::closed) return closeSession(session, "peer closed");
        if (status == FrameReader::Status::failed)
            return closeSession(session, "failed: " + reader.error());
        // Takes every complete frame already buffered. The poll sees only the socket, so a frame
        // left in the reader would wait until the peer sent something more.
        for (;;) {
            FrameHeader header{};
            const std::uint8_t* payload = nullptr;
            status = reader.nextBuffered(header, payload);
            if (status == FrameReader::Status::nothing) break;
            if (status == FrameReader::Status::oversized)
                return closeSession(session, "protocol error: frame of " +
                                                 std::to_string(header.length) + " bytes");
            handleFrame(session, header, payload);
            // Handling a frame may close the session; the frames buffered behind it are then
            // dropped.
            if (session.closing) return;
        }
    } while (reader.filledRoom());
}

// Reads until the socket has no more, then runs each complete line and answers it with its reply
// and a newline. Text after the last newline stays in `input` for a later turn, and is never run
// if the client ends there.
void Server::readControl(ControlClient& client) {
    char chunk[4096];
    std::string error;
    for (;;) {
        long got = platform::receiveSome(client.socket, chunk, sizeof chunk, error);
        if (got == platform::kWouldBlock) break;
        // The client's end (or a failure) closes the connection, but the lines that came before
        // it are still run and answered: `printf 'set state 2\n' | nc -N` ends at once.
        if (got <= 0) {
            client.closing = true;
            break;
        }
        client.input.append(chunk, static_cast<std::size_t>(got));
    }
    std::size_t end;
    while ((end = client.input.find('\n')) != std::string::npos) {
        std::string line = client.input.substr(0, end);
        client.input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string reply = control(line) + "\n";
        if (!platform::sendAll(client.socket, reply.data(), reply.size(), nullptr, 0, error))
            client.closing = true;
    }
    // Measured after the complete lines were taken out, so a long batch of short commands passes
    // and only an unfinished line of more than 1 MiB closes the client.
    if (client.input.size() > kMaxControlLine) client.closing = true;
}

void Server::sendDueReplies() {
    auto now = platform::monotonicMilliseconds();
    // Stops at the first frame not yet due, so held frames leave in the order they were queued,
    // even if the delay was changed between them.
    while (!held_.empty() && held_.front().due <= now) {
        HeldFrame frame = std::move(held_.front());
        held_.pop_front();
        sendHeld(frame);
    }
}

void Server::sendHeld(HeldFrame& frame) {
    // A held frame names its session by id, as the session may have been removed during the delay;
    // the frame is then dropped.
    auto found = sessions_.find(frame.session);
    if (found != sessions_.end())
        sendFrameNow(found->second, frame.header, frame.bytes.data(), frame.closeAfter);
}

void Server::sendFrameNow(Session& session, const FrameHeader& header, const std::uint8_t* bytes,
                          bool closeAfter) {
    if (session.closing) return;
    std::string error;
    if (!kestrel_io::sendFrame(session.socket, header, bytes, error))
        return closeSession(session, "failed: " + error);
    // Only after the frame was handed to the socket, so that the peer gets the refusal before the
    // connection ends.
    if (closeAfter) closeSession(session, "refused");
}

// Sends at once or queues, by the link delay: with 40 ms, a frame queued at 1000 is due at 1040.
// The result tells whether the session is still open. For a delayed frame it is true even with
// `closeAfter`, since the closing waits for the frame.
bool Server::sendFrameOut(Session& session, const FrameHeader& header,
                          const std::vector<std::uint8_t>& bytes, bool closeAfter) {
    const std::uint32_t delay = dtc_.switches().linkDelayMs;
    if (delay == 0) {
        sendFrameNow(session, header, bytes.data(), closeAfter);
    } else if (!session.closing) {
        // Keeps its own copy of the bytes, as the caller's buffer need not live until the frame is
        // due.
        held_.push_back(HeldFrame{platform::monotonicMilliseconds() + delay, session.id, header,
                                  bytes, closeAfter});
    }
    return !session.closing;
}

void Server::removeClosed() {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second.closing) {
            platform::closeSocket(it->second.socket);
            acceptPaused_ = false;  // a descriptor is free again
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
    controls_.erase(std::remove_if(controls_.begin(), controls_.end(),
                                   [this](ControlClient& client) {
                                       // The predicate also closes the socket, which works because
                                       // remove_if applies it exactly once to each element.
                                       if (!client.closing) return false;
                                       platform::closeSocket(client.socket);
                                       acceptPaused_ = false;
                                       return client.closing;
                                   }),
                    controls_.end());
}

void Server::closeSession(Session& session, const std::string& reason) {
    // The first reason wins: later calls for the same session neither journal nor close anything
    // again. The socket itself stays open until removeClosed.
    if (session.closing) return;
    session.closing = true;
    dtc_.journal().record("close", {{"connection", session.id}, {"reason", reason}});
    // A transfer that ends with its connection leaves no file open behind it.
    std::string error;
    if (!dtc_.conf().staging.closeStore(error))
        dtc_.journal().record("store_failed", {{"connection", session.id}, {"reason", error}});
}

void Server::sendMessage(Session& session, std::uint32_t port,
                         const std::vector<std::uint8_t>& bytes) {
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::message),
                       static_cast<std::uint32_t>(bytes.size()), 0, port};
    sendFrameOut(session, header, bytes);
}

Session* Server::latestClient() {
    // Walks the map from its highest id down, so the latest is the session with the largest id
    // that has shaken hands and is not closing.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
        if (it->second.handshaken && !it->second.closing) return &it->second;
    return nullptr;
}

Session* Server::latestChannel() {
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        Session& s = it->second;
        // A channel is opened but never shakes hands, which is what sets it apart from the
        // sessions latestClient returns.
        if (s.opened && !s.handshaken && !s.closing && s.service == "dtc_io") return &s;
    }
    return nullptr;
}

}  // namespace dtcsim
