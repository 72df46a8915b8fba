// Frame encoding and the buffered frame reader (see frame.h).
#include "frame.h"

#include <algorithm>
#include <cstring>

namespace kestrel_io {

namespace platform = ZK_CORE::platform;

// The low byte goes first: 0x12345678 is appended as 78 56 34 12.
void appendWord(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    std::uint8_t word[4];
    storeWord(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

// A null payload is allowed only with a header length of 0. Otherwise the header would announce
// bytes that are not sent, and the other end would take the next frame for them.
bool sendFrame(platform::SocketHandle socket, const FrameHeader& header, const void* payload,
               std::string& error) {
    std::uint8_t head[kFrameHeaderSize];
    storeWord(head, header.kind);
    storeWord(head + 4, header.length);
    storeWord(head + 8, header.peer);
    storeWord(head + 12, header.port);
    return platform::sendAll(socket, head, sizeof head, payload, payload ? header.length : 0,
                             error);
}

// Room for two largest frames, so one read usually brings a whole frame and the next header.
FrameReader::FrameReader() : buffer_(2 * (kFrameHeaderSize + kMaxFramePayload)) {}

// Mirrors the tests of nextBuffered without changing any offset. An oversized frame counts as soon
// as its header is there, because nextBuffered reports it from the header alone.
bool FrameReader::hasFrame() const {
    // Bytes of an oversized frame still buffered are skipped before the next header.
    if (skip_ >= end_ - start_) return false;
    // With 120 bytes buffered and 100 still to skip, 20 remain, enough for a header of 16.
    std::size_t at = start_ + static_cast<std::size_t>(skip_);
    if (end_ - at < kFrameHeaderSize) return false;
    std::uint32_t length = loadWord(buffer_.data() + at + 4);
    return length > kMaxFramePayload || end_ - at >= kFrameHeaderSize + length;
}

// Needs a whole frame at start_, which nextBuffered has checked. The payload is not copied; header
// and payload are taken before start_ moves past them.
FrameReader::Status FrameReader::parse(FrameHeader& header, const std::uint8_t*& payload) {
    const std::uint8_t* at = buffer_.data() + start_;
    header = FrameHeader{loadWord(at), loadWord(at + 4), loadWord(at + 8), loadWord(at + 12)};
    payload = at + kFrameHeaderSize;
    start_ += kFrameHeaderSize + header.length;
    // Offsets only: the payload stays in place until the next read overwrites it.
    if (start_ == end_) start_ = end_ = 0;
    return Status::frame;
}

// Moves the partial frame to the front when the tail cannot take a whole frame.
void FrameReader::makeRoom() {
    if (buffer_.size() - end_ >= kFrameHeaderSize + kMaxFramePayload) return;
    // The ranges can overlap, hence memmove. Payload pointers handed out earlier no longer point
    // at their frame after this.
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
}

// Only adds bytes to the buffer; a caller has to use next or nextBuffered afterwards to get a
// frame.
FrameReader::Status FrameReader::waitForBytes(platform::SocketHandle socket) {
    makeRoom();
    long got =
        platform::receiveWaiting(socket, buffer_.data() + end_, buffer_.size() - end_, error_);
    if (got == platform::kSocketError) return Status::failed;
    if (got == 0) return Status::closed;
    end_ += static_cast<std::size_t>(got);
    return Status::nothing;
}

FrameReader::Status FrameReader::nextBuffered(FrameHeader& header, const std::uint8_t*& payload) {
    // Throws away what has arrived of an oversized payload. With skip_ at 5000 and 2000 bytes
    // buffered, the buffer empties and 3000 remain for later reads.
    if (skip_ > 0 && end_ > start_) {
        auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, end_ - start_));
        start_ += dropped;
        skip_ -= dropped;
        if (start_ == end_) start_ = end_ = 0;
    }
    if (skip_ > 0 || end_ - start_ < kFrameHeaderSize) return Status::nothing;
    std::uint32_t length = loadWord(buffer_.data() + start_ + 4);
    // Tested before waiting for the payload, since a frame of such a length might never fit the
    // buffer. Only its header is consumed here.
    if (length > kMaxFramePayload) {
        const std::uint8_t* at = buffer_.data() + start_;
        header = FrameHeader{loadWord(at), length, loadWord(at + 8), loadWord(at + 12)};
        start_ += kFrameHeaderSize;
        skip_ = length;
        return Status::oversized;
    }
    if (end_ - start_ < kFrameHeaderSize + length) return Status::nothing;
    return parse(header, payload);
}

FrameReader::Status FrameReader::readAvailable(platform::SocketHandle socket) {
    makeRoom();
    std::size_t room = buffer_.size() - end_;
    long got = platform::receiveSome(socket, buffer_.data() + end_, room, error_);
    // Cleared before the early returns, so a read that brings nothing does not leave an old true
    // behind.
    filledRoom_ = false;
    if (got == platform::kWouldBlock) return Status::nothing;
    if (got == platform::kSocketError) return Status::failed;
    if (got == 0) return Status::closed;
    end_ += static_cast<std::size_t>(got);
    filledRoom_ = static_cast<std::size_t>(got) == room;
    return Status::frame;
}

// Buffered frames are answered before the socket is read, so the end of the stream is reported
// only after the whole frames that came before it.
FrameReader::Status FrameReader::next(platform::SocketHandle socket, FrameHeader& header,
                                      const std::uint8_t*& payload) {
    for (;;) {
        Status status = nextBuffered(header, payload);
        if (status != Status::nothing) return status;
        status = readAvailable(socket);
        if (status != Status::frame) return status;
    }
}

}  // namespace kestrel_io
