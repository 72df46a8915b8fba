// The framing between the kestrel_io adapter and the DTC simulator: every unit on the stream is
// a 16-byte frame header (four little-endian 32-bit words: kind, payload length, peer, port)
// followed by the payload. Used by the adapter library and the simulator; a FrameReader belongs
// to one socket and one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <kestrel2/dtc_io.h>

#include "platform/socket.h"
#include "utilities/byte_order.h"

namespace kestrel_io {

enum class FrameKind : std::uint32_t {
    message = 1,      // an ECOM message: peer and port as sent, payload the message
    open = 2,         // adapter to DTC, first frame: connection name, NUL, service name, NUL
    openReply = 3,    // DTC to adapter: port = result (0 opened), peer = local id,
                      // payload = 4-byte device state, then an error text when refused
    loader = 4,       // adapter to DTC: port = LoaderOperation, payload = its arguments
    loaderReply = 5,  // DTC to adapter: port = result (0 success), payload = data read
};

// Operations of the firmware loader table; arguments are little-endian words.
enum class LoaderOperation : std::uint32_t {
    open = 1,   // no arguments
    write = 2,  // address, then the bytes
    read = 3,   // address, length; the reply carries the bytes
    fill = 4,   // address, length, value
    start = 5,  // entry address; the DTC is ready afterwards
    close = 6,  // no arguments
};

struct FrameHeader {
    std::uint32_t kind;
    std::uint32_t length;
    std::uint32_t peer;
    std::uint32_t port;
};
constexpr std::size_t kFrameHeaderSize = 16;
// The largest payload either end accepts: a whole ECOM message or a loader block.
constexpr std::uint32_t kMaxFramePayload = DTC_IO_MAX_MESSAGE;
// The largest block moved by one loader read or write frame.
constexpr std::uint32_t kLoaderBlock = 65536;

// The frame's little-endian words.
inline std::uint32_t loadWord(const std::uint8_t* bytes) { return ZK_CORE::loadLittle32(bytes); }
inline void storeWord(std::uint8_t* bytes, std::uint32_t value) {
    ZK_CORE::storeLittle32(bytes, value);
}
void appendWord(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// Sends one frame; false (with `error`) when the socket failed.
bool sendFrame(ZK_CORE::platform::SocketHandle socket, const FrameHeader& header,
               const void* payload, std::string& error);

// Collects frames from a socket's byte stream.
class FrameReader {
  public:
    FrameReader();

    enum class Status { frame, oversized, nothing, closed, failed };
    // Reads what the socket has without waiting, then answers `frame` with `header` and
    // `payload` set when a whole frame is buffered (valid until the next call), `oversized` with
    // `header` set for a frame longer than kMaxFramePayload (its payload is skipped as it
    // arrives), `nothing` when more bytes are needed, `closed` at the end of the stream and
    // `failed` on a socket error (see error()).
    Status next(ZK_CORE::platform::SocketHandle socket, FrameHeader& header,
                const std::uint8_t*& payload);
    // The same without reading: answers `frame` or `oversized` from what is buffered, else
    // `nothing`.
    Status nextBuffered(FrameHeader& header, const std::uint8_t*& payload);
    // One read of what the socket has, without waiting: `frame` when bytes came (whole frames
    // or not), `nothing` when none were there, `closed` or `failed`.
    Status readAvailable(ZK_CORE::platform::SocketHandle socket);
    // True when the last readAvailable filled all the room it had, so more may be waiting.
    bool filledRoom() const { return filledRoom_; }
    // Waits without limit for more bytes of the stream (one blocking read); answers `nothing`
    // when some came, `closed` or `failed` otherwise.
    Status waitForBytes(ZK_CORE::platform::SocketHandle socket);
    // True when a whole frame is buffered already (no read needed).
    bool hasFrame() const;
    const std::string& error() const { return error_; }

  private:
    Status parse(FrameHeader& header, const std::uint8_t*& payload);
    void makeRoom();
    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::uint64_t skip_ = 0;  // bytes of an oversized frame still to throw away
    bool filledRoom_ = false;
    std::string error_;
};

}  // namespace kestrel_io
