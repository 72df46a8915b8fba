// The recording proxy and the replay of its script (see traffic_script.h).
#include "traffic_script.h"

#include <cstdint>
#include <stdexcept>

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {

constexpr int kWaitStepMs = 20;
constexpr std::size_t kForwardBytes = 1 << 16;

void note(ConnectionScript& script, bool fromHost, std::size_t bytes) {
    if (!script.empty() && script.back().fromHost == fromHost) {
        script.back().bytes += bytes;
    } else {
        script.push_back({fromHost, bytes});
    }
}

// Sends or receives `bytes` bytes for one turn.
bool sendBytes(platform::SocketHandle socket, std::size_t bytes, std::vector<uint8_t>& buffer) {
    std::string error;
    while (bytes > 0) {
        const std::size_t piece = std::min(bytes, buffer.size());
        if (!platform::sendAll(socket, buffer.data(), piece, nullptr, 0, error)) return false;
        bytes -= piece;
    }
    return true;
}

bool receiveBytes(platform::SocketHandle socket, std::size_t bytes, std::vector<uint8_t>& buffer) {
    std::string error;
    while (bytes > 0) {
        const long got =
            platform::receiveWaiting(socket, buffer.data(), std::min(bytes, buffer.size()), error);
        if (got <= 0) return false;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

// Plays one side of a connection's turns: sends the turns of `sender`, receives the others.
bool play(platform::SocketHandle socket, const ConnectionScript& script, bool asHost) {
    std::vector<uint8_t> buffer(kForwardBytes);
    for (const Turn& turn : script) {
        const bool ok = turn.fromHost == asHost ? sendBytes(socket, turn.bytes, buffer)
                                                : receiveBytes(socket, turn.bytes, buffer);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::size_t TrafficScript::turns() const {
    std::size_t count = 0;
    for (const ConnectionScript& c : connections) count += c.size();
    return count;
}

std::size_t TrafficScript::bytes(bool fromHost) const {
    std::size_t count = 0;
    for (const ConnectionScript& c : connections)
        for (const Turn& t : c)
            if (t.fromHost == fromHost) count += t.bytes;
    return count;
}

struct RecordingProxy::Link {
    platform::SocketHandle host = platform::kNoSocket;
    platform::SocketHandle dtc = platform::kNoSocket;
    ConnectionScript script;
    bool open = true;
};

RecordingProxy::RecordingProxy(std::string target) : target_(std::move(target)) {
    std::string error;
    listener_ = platform::listenSocket("127.0.0.1:0", address_, error);
    if (listener_ == platform::kNoSocket) throw std::runtime_error("recording proxy: " + error);
    thread_ = std::thread([this] { run(); });
}

RecordingProxy::~RecordingProxy() {
    stopping_ = true;
    thread_.join();
    for (auto& link : links_) {
        platform::closeSocket(link->host);
        platform::closeSocket(link->dtc);
    }
    platform::closeSocket(listener_);
}

TrafficScript RecordingProxy::script() {
    std::lock_guard<std::mutex> lock(mutex_);
    TrafficScript script;
    for (auto& link : links_) script.connections.push_back(link->script);
    return script;
}

void RecordingProxy::run() {
    std::vector<uint8_t> buffer(kForwardBytes);
    while (!stopping_) {
        // The listener, then each open link's two ends.
        std::vector<platform::SocketHandle> sockets{listener_};
        std::vector<std::pair<Link*, bool>> owners{{nullptr, false}};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& link : links_) {
                if (!link->open) continue;
                sockets.push_back(link->host);
                owners.push_back({link.get(), true});
                sockets.push_back(link->dtc);
                owners.push_back({link.get(), false});
            }
        }
        std::vector<uint8_t> ready(sockets.size(), 0);
        if (platform::pollReadable(sockets.data(), ready.data(), sockets.size(), kWaitStepMs) <= 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 1; i < sockets.size(); ++i) {
            if (!ready[i] || !owners[i].first->open) continue;
            Link& link = *owners[i].first;
            const bool fromHost = owners[i].second;
            std::string error;
            const long got = platform::receiveSome(sockets[i], buffer.data(), buffer.size(), error);
            if (got == platform::kWouldBlock) continue;
            const platform::SocketHandle other = fromHost ? link.dtc : link.host;
            if (got <= 0 ||
                !platform::sendAll(other, buffer.data(), std::size_t(got), nullptr, 0, error)) {
                link.open = false;
                platform::closeSocket(link.host);
                platform::closeSocket(link.dtc);
                link.host = link.dtc = platform::kNoSocket;
                continue;
            }
            note(link.script, fromHost, std::size_t(got));
        }
        if (ready[0]) {
            auto link = std::make_unique<Link>();
            link->host = platform::acceptSocket(listener_);
            std::string error;
            link->dtc = platform::connectSocket(target_, error);
            if (link->host == platform::kNoSocket || link->dtc == platform::kNoSocket) {
                platform::closeSocket(link->host);
                platform::closeSocket(link->dtc);
                continue;
            }
            links_.push_back(std::move(link));
        }
    }
}

LoopbackPeer::Handler scriptedDtc(const TrafficScript& script) {
    auto next = std::make_shared<std::size_t>(0);
    return [script, next](platform::SocketHandle connection) {
        if (script.connections.empty()) return;
        const ConnectionScript& turns = script.connections[*next % script.connections.size()];
        ++*next;
        play(connection, turns, false);
        // The host closes first, as the driver does; wait for that end of stream.
        uint8_t byte;
        std::string error;
        platform::receiveWaiting(connection, &byte, 1, error);
    };
}

bool replayHost(const TrafficScript& script, const std::string& address) {
    for (const ConnectionScript& turns : script.connections) {
        std::string error;
        const platform::SocketHandle socket = platform::connectSocket(address, error);
        if (socket == platform::kNoSocket) return false;
        const bool ok = play(socket, turns, true);
        platform::closeSocket(socket);
        if (!ok) return false;
    }
    return true;
}

}  // namespace k2bench
