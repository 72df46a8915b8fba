// The recording proxy and the replay of its script (see traffic_script.h).
#include "traffic_script.h"

#include <cstdint>
#include <stdexcept>

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {

// Records the traffic between a host and a DTC as byte counts per direction, then replays the same
// pattern between two plain socket ends. RecordingProxy forwards on its own thread and adds to
// each link's turns under a mutex, which mark() and script() also take; script() returns what came
// after the mark. ScriptedDtc and ScriptedHost then walk the same script from opposite sides, one
// sending where the other receives. The host must call connect() before play(), because the DTC
// side assigns scripts by the order in which connections arrive.
constexpr int kWaitStepMs = 20;
constexpr std::size_t kForwardBytes = 1 << 16;

void note(std::vector<Turn>& turns, bool fromHost, std::size_t bytes, bool& split) {
    // Bytes in the same direction join the last turn, so a transfer read in pieces counts once:
    // 100 and 50 from the host, then 8 from the DTC, give turns of 150 and 8. A set split forces a
    // new turn even when the direction is unchanged.
    if (!split && !turns.empty() && turns.back().fromHost == fromHost) {
        turns.back().bytes += bytes;
    } else {
        turns.push_back({fromHost, bytes});
    }
    split = false;
}

// Sends or receives `bytes` bytes for one turn.
bool sendBytes(platform::SocketHandle socket, std::size_t bytes, std::vector<uint8_t>& buffer) {
    std::string error;
    while (bytes > 0) {
        // Only sizes are replayed, so the same buffer is sent repeatedly: 150000 bytes go out as
        // 65536, 65536 and 18928.
        const std::size_t piece = std::min(bytes, buffer.size());
        if (!platform::sendAll(socket, buffer.data(), piece, nullptr, 0, error)) return false;
        bytes -= piece;
    }
    return true;
}

bool receiveBytes(platform::SocketHandle socket, std::size_t bytes, std::vector<uint8_t>& buffer) {
    std::string error;
    while (bytes > 0) {
        // The request is capped at what this turn still lacks, so bytes of a following turn stay
        // in the socket for that turn.
        const long got =
            platform::receiveWaiting(socket, buffer.data(), std::min(bytes, buffer.size()), error);
        if (got <= 0) return false;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

// Plays one side of a connection's turns: sends the host's (`asHost`) or the DTC's, receives the
// others.
bool play(platform::SocketHandle socket, const ConnectionScript& script, bool asHost) {
    std::vector<uint8_t> buffer(kForwardBytes);
    for (const Turn& turn : script.turns) {
        // Both ends run this over the same turns with opposite asHost, so each send here meets a
        // receive there.
        const bool ok = turn.fromHost == asHost ? sendBytes(socket, turn.bytes, buffer)
                                                : receiveBytes(socket, turn.bytes, buffer);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::size_t TrafficScript::turns() const {
    std::size_t count = 0;
    for (const ConnectionScript& c : connections) count += c.turns.size();
    return count;
}

std::size_t TrafficScript::bytes(bool fromHost) const {
    std::size_t count = 0;
    for (const ConnectionScript& c : connections)
        for (const Turn& t : c.turns)
            if (t.fromHost == fromHost) count += t.bytes;
    return count;
}

// One forwarded connection with its two sockets. A closed link stays in the list, because script()
// still needs its turns.
struct RecordingProxy::Link {
    platform::SocketHandle host = platform::kNoSocket;
    platform::SocketHandle dtc = platform::kNoSocket;
    std::vector<Turn> turns;
    bool open = true;
    bool existing = false;   // open when the mark was set
    std::size_t marked = 0;  // turns before the mark
    bool split = false;      // the next bytes start a new turn
};

RecordingProxy::RecordingProxy(std::string target) : target_(std::move(target)) {
    std::string error;
    listener_ = platform::listenSocket("127.0.0.1:0", address_, error);
    if (listener_ == platform::kNoSocket) throw std::runtime_error("recording proxy: " + error);
    thread_ = std::thread([this] { run(); });
}

RecordingProxy::~RecordingProxy() {
    stopping_ = true;
    // Once the thread has ended, nothing else forwards on the links, so their sockets can be
    // closed without the mutex.
    thread_.join();
    for (auto& link : links_) {
        platform::closeSocket(link->host);
        platform::closeSocket(link->dtc);
    }
    platform::closeSocket(listener_);
}

void RecordingProxy::mark() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& link : links_) {
        link->existing = link->open;
        link->marked = link->turns.size();
        // Without the split, later bytes in the same direction would grow a turn from before the
        // mark and be lost from the script. With 3 turns at the mark, the next bytes become turn
        // index 3, where script() starts.
        link->split = true;
    }
}

TrafficScript RecordingProxy::script() {
    std::lock_guard<std::mutex> lock(mutex_);
    TrafficScript script;
    for (auto& link : links_) {
        ConnectionScript connection;
        connection.existing = link->existing;
        connection.turns.assign(link->turns.begin() + std::ptrdiff_t(link->marked),
                                link->turns.end());
        // Links that were silent after the mark are left out, so an existing connection appears
        // only if it has something to replay.
        if (!connection.turns.empty()) script.connections.push_back(connection);
    }
    return script;
}

void RecordingProxy::run() {
    std::vector<uint8_t> buffer(kForwardBytes);
    while (!stopping_) {
        // The listener, then each open link's two ends.
        std::vector<platform::SocketHandle> sockets{listener_};
        // Runs parallel to sockets, telling which link a handle belongs to and whether it is the
        // host's end. The first entry only fills the listener's place.
        std::vector<std::pair<Link*, bool>> owners{{nullptr, false}};
        {
            // The lock covers only the building of the list and is released before the poll, so
            // mark() and script() need not wait for a poll step.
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
        // Held from the read through the forwarding to the note, so a mark cannot fall between
        // bytes being passed on and being counted.
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 1; i < sockets.size(); ++i) {
            // The link may have been closed earlier in this same pass through its other end, which
            // leaves a stale handle in sockets.
            if (!ready[i] || !owners[i].first->open) continue;
            Link& link = *owners[i].first;
            const bool fromHost = owners[i].second;
            std::string error;
            const long got = platform::receiveSome(sockets[i], buffer.data(), buffer.size(), error);
            // Having nothing to read is not the end of the connection, so this is tested before
            // the branch that closes the link.
            if (got == platform::kWouldBlock) continue;
            const platform::SocketHandle other = fromHost ? link.dtc : link.host;
            if (got <= 0 ||
                !platform::sendAll(other, buffer.data(), std::size_t(got), nullptr, 0, error)) {
                // An end or failure on either side closes both, so the other program sees the
                // connection end too. Clearing open keeps the link out of the next poll.
                link.open = false;
                platform::closeSocket(link.host);
                platform::closeSocket(link.dtc);
                link.host = link.dtc = platform::kNoSocket;
                continue;
            }
            note(link.turns, fromHost, std::size_t(got), link.split);
        }
        // Accepting comes after the forwarding loop; the new link's sockets are first polled in
        // the next round.
        if (ready[0]) {
            auto link = std::make_unique<Link>();
            link->host = platform::acceptSocket(listener_);
            std::string error;
            link->dtc = platform::connectSocket(target_, error);
            // The host's connection is kept only if the target could be reached as well; otherwise
            // no link is recorded.
            if (link->host == platform::kNoSocket || link->dtc == platform::kNoSocket) {
                platform::closeSocket(link->host);
                platform::closeSocket(link->dtc);
                continue;
            }
            links_.push_back(std::move(link));
        }
    }
}

ScriptedDtc::ScriptedDtc(TrafficScript script) : script_(std::move(script)) {
    std::string error;
    listener_ = platform::listenSocket("127.0.0.1:0", address_, error);
    if (listener_ == platform::kNoSocket) throw std::runtime_error("scripted DTC: " + error);
    thread_ = std::thread([this] { run(); });
}

ScriptedDtc::~ScriptedDtc() {
    stopping_ = true;
    thread_.join();
    // Joined after thread_, which is the only one adding to connections_. serve() does not look at
    // stopping_, so the host must have closed its sockets for these joins to finish.
    for (std::thread& connection : connections_) connection.join();
    platform::closeSocket(listener_);
}

void ScriptedDtc::run() {
    std::vector<const ConnectionScript*> existing, fresh;
    // These pointers refer into script_, which must stay unchanged while the threads run.
    for (const ConnectionScript& c : script_.connections)
        (c.existing ? existing : fresh).push_back(&c);
    std::size_t accepted = 0;
    while (!stopping_) {
        const int ready = platform::waitReadable(listener_, kWaitStepMs);
        if (ready < 0) return;
        if (ready == 0) continue;
        const platform::SocketHandle connection = platform::acceptSocket(listener_);
        if (connection == platform::kNoSocket) continue;
        const bool repeat = accepted < existing.size();
        // The first connections take the existing scripts in order, and later ones cycle through
        // the fresh scripts, once per replay. With 2 existing and 3 fresh, arrivals 2, 3 and 4
        // take fresh 0, 1 and 2, and arrival 5 takes fresh 0 again.
        const ConnectionScript* script = repeat ? existing[accepted]
                                         : fresh.empty()
                                             ? nullptr
                                             : fresh[(accepted - existing.size()) % fresh.size()];
        ++accepted;
        if (!script) {
            platform::closeSocket(connection);
            continue;
        }
        // Each connection gets its own thread, so an existing one waiting for its next replay does
        // not hold up new arrivals.
        connections_.emplace_back(
            [this, connection, script, repeat] { serve(connection, *script, repeat); });
    }
}

void ScriptedDtc::serve(platform::SocketHandle connection, const ConnectionScript& script,
                        bool repeat) {
    // An existing connection is played until the host closes it; a fresh one once, then the host
    // closes first, as the driver does.
    while (play(connection, script, false) && repeat) {
    }
    // This receive only waits for the host's close; its result does not matter, as the socket is
    // closed next in any case.
    if (!repeat) {
        uint8_t byte;
        std::string error;
        platform::receiveWaiting(connection, &byte, 1, error);
    }
    platform::closeSocket(connection);
}

// Opens the existing connections in script order, matching the order in which ScriptedDtc::run()
// hands out their scripts. They stay open across calls of play().
bool ScriptedHost::connect() {
    for (const ConnectionScript& c : script_.connections) {
        if (!c.existing) continue;
        std::string error;
        const platform::SocketHandle socket = platform::connectSocket(address_, error);
        if (socket == platform::kNoSocket) return false;
        open_.push_back(socket);
    }
    return true;
}

// Replays connections one after another in script order, each finished before the next begins.
// Existing ones use the sockets from connect(), and running out of those gives false; fresh ones
// are opened and closed within the call.
bool ScriptedHost::play() {
    std::size_t existing = 0;
    for (const ConnectionScript& c : script_.connections) {
        if (c.existing) {
            if (existing >= open_.size() || !k2bench::play(open_[existing++], c, true))
                return false;
            continue;
        }
        std::string error;
        const platform::SocketHandle socket = platform::connectSocket(address_, error);
        if (socket == platform::kNoSocket) return false;
        const bool ok = k2bench::play(socket, c, true);
        // Closed before the result is looked at, so a failed replay does not leave the socket
        // open.
        platform::closeSocket(socket);
        if (!ok) return false;
    }
    return true;
}

// Closing these sockets is what ends the repeating loops in ScriptedDtc::serve(), so it has to
// come before the DTC side is destroyed.
void ScriptedHost::close() {
    for (platform::SocketHandle socket : open_) platform::closeSocket(socket);
    open_.clear();
}

}  // namespace k2bench
