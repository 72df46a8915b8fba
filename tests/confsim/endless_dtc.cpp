// The DTC whose variable list never ends (see endless_dtc.h).
#include "confsim/endless_dtc.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/sim_wire.h"

namespace k2test {
namespace {

// Plays one DTC connection on a background thread. The constructor opens a loopback port and
// starts serve(), which reads a frame, picks an answer by its kind and payload, and repeats until
// a read or a send fails. A variable read passes through readArguments() into requests_, then gets
// a chunk from variableLines() and a continuation taken from sent_. The test's thread reads those
// two while serving goes on, so one sits behind lock_ and the other is atomic.
enum : std::uint32_t { kMessage = 1, kOpen = 2, kOpenReply = 3 };
constexpr std::uint32_t kClientConnect = 0xECCCECCC;
constexpr std::uint16_t kConfService = 1;

// Holds what serve() needs of a frame. The header has four words, kind, payload length, peer and
// port; the length survives as payload.size() and the peer is dropped.
struct Frame {
    std::uint32_t kind = 0, port = 0;
    Bytes payload;
};

// A stream read may return fewer bytes than asked, so this loops until `length` is used up. End of
// stream and errors both give false; a length of 0 succeeds without touching the socket, as an
// empty payload needs.
bool readAll(int fd, void* into, std::size_t length) {
    auto* at = static_cast<std::uint8_t*>(into);
    while (length > 0) {
        const ssize_t got = ::read(fd, at, length);
        if (got <= 0) return false;
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

bool readFrame(int fd, Frame& frame) {
    std::uint8_t header[16];
    if (!readAll(fd, header, sizeof header)) return false;
    const Bytes words(header, header + 16);
    frame.kind = little32(words, 0);
    frame.port = little32(words, 12);
    frame.payload.resize(little32(words, 4));
    return readAll(fd, frame.payload.data(), frame.payload.size());
}

// MSG_NOSIGNAL makes a closed peer a failed send instead of a SIGPIPE that would end the test
// process. A partial send counts as failure too, which ends the connection.
bool sendFrame(int fd, std::uint32_t kind, std::uint32_t peer, std::uint32_t port,
               const Bytes& payload) {
    Bytes out;
    for (std::uint32_t word : {kind, static_cast<std::uint32_t>(payload.size()), peer, port})
        putLittle32(out, word);
    out.insert(out.end(), payload.begin(), payload.end());
    return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
}

// The reply header: 0, status, direction 2, the call's sequence number as a 32-bit word.
Bytes replyTo(const Bytes& call) {
    Bytes reply{0, 0, 0, 2};
    // The 4 skips the client id; bytes 6 and 7 of the RPC header hold the number, low byte first,
    // so 0x34 0x12 becomes 0x1234.
    putLittle32(reply, call[4 + 6] | call[4 + 7] << 8);
    return reply;
}

// As many 100-byte lines "vN=xxx...\n" as fit in `length` bytes.
Bytes variableLines(std::size_t length, std::size_t& next) {
    std::string text;
    // Only whole lines are made: a length of 250 gives two lines, 200 bytes, and a length below
    // 100 gives none.
    while (text.size() + 100 <= length) {
        // The caller's counter runs on across chunks, so no variable name repeats within a
        // connection.
        std::string line = "v" + std::to_string(next++) + "=";
        line.resize(99, 'x');
        text += line + "\n";
    }
    return Bytes(text.begin(), text.end());
}

// The block length and the continuation of a read's arguments (each optional: a flag first).
std::pair<std::int64_t, std::int64_t> readArguments(const Bytes& call) {
    std::size_t at = 12;  // client id and RPC header
    // -1 stands for a field the host left out, and both stay -1 if the call ends before the first
    // flag.
    std::pair<std::int64_t, std::int64_t> fields{-1, -1};
    if (call.size() < at + 4) return fields;
    if (xdr32(call, at) == 1 && call.size() >= at + 8) {
        fields.first = xdr32(call, at + 4);
        // Skips the flag, the length and the block, which is padded to a multiple of 4: a length
        // of 5 moves on by 8 + 8.
        at += 8 + ((fields.first + 3) & ~std::int64_t(3));
    } else {
        at += 4;
    }
    if (call.size() >= at + 8 && xdr32(call, at) == 1)
        fields.second = static_cast<std::int32_t>(xdr32(call, at + 4));
    return fields;
}

}  // namespace

std::vector<std::pair<std::int64_t, std::int64_t>> EndlessDtc::requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

EndlessDtc::EndlessDtc(std::size_t chunkText, std::size_t chunks)
    : chunkText_(chunkText), chunks_(chunks) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is still 0, so bind picks a free one and getsockname reads back which.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("no loopback listener for the endless DTC");
    }
    port_ = ntohs(address.sin_port);
    // Started last, once the socket listens and port_ is set, so a client can connect as soon as
    // the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

EndlessDtc::~EndlessDtc() {
    ::shutdown(listener_, SHUT_RDWR);
    // The shutdown wakes a thread still waiting for a client. One already serving leaves its loop
    // when the connection ends, so the client must have closed before this can return.
    thread_.join();
    ::close(listener_);
}

void EndlessDtc::serve() {
    pollfd waiting{listener_, POLLIN, 0};
    // Without a client within 10 seconds the thread gives up.
    if (::poll(&waiting, 1, 10000) != 1) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::size_t nextVariable = 0;
    Frame frame;
    while (readFrame(fd, frame)) {
        bool ok = true;
        if (frame.kind == kOpen) {
            Bytes state;
            putLittle32(state, 0);
            ok = sendFrame(fd, kOpenReply, 1, 0, state);
        } else if (frame.kind == kMessage && frame.payload.size() == 4 &&
                   little32(frame.payload, 0) == kClientConnect) {
            Bytes id;
            putLittle32(id, 1);
            ok = sendFrame(fd, kMessage, 0, 1, id);
        } else if (frame.kind == kMessage && frame.payload.size() >= 12) {
            const Bytes& call = frame.payload;  // client id, then the RPC header
            Bytes reply = replyTo(call);
            const std::uint16_t service = call[4] | call[5] << 8;
            const std::uint8_t procedure = call[6];
            if (service == 0 && procedure == 2) {  // the name lookup: dtc_conf_rpc is id 1
                putXdr(reply, 0);
                putXdr(reply, kConfService);
            } else if (service == kConfService && procedure == 0) {
                {
                    // Held just for the push, so requests() never waits on a socket.
                    std::lock_guard<std::mutex> hold(lock_);
                    requests_.push_back(readArguments(call));
                }
                const Bytes text = variableLines(chunkText_, nextVariable);
                const std::size_t number = ++sent_;
                putXdr(reply, 0);
                putXdr(reply, 1);
                putXdr(reply, static_cast<std::uint32_t>(text.size()));
                reply.insert(reply.end(), text.begin(), text.end());
                // Pads the text to a multiple of 4: 5 bytes get 3 zeros, 8 get none.
                reply.insert(reply.end(), (4 - text.size() % 4) % 4, 0);
                putXdr(reply, 1);
                // With chunks_ at 3 the continuations are 1, 2 and then 0, which ends the list.
                putXdr(reply, number >= chunks_ ? 0 : static_cast<std::uint32_t>(number));
            } else {
                reply[2] = 2;  // no such procedure here
            }
            ok = sendFrame(fd, kMessage, 0, 0, reply);
        }
        if (!ok) break;
    }
    ::close(fd);
}

}  // namespace k2test
