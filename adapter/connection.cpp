// The adapter's connection to the DTC simulator (see connection.h).
#include "connection.h"

#include <cstring>

#include "platform/env.h"
#include "settings.h"

namespace kestrel_io {

namespace platform = ZK_CORE::platform;

namespace {

// Turns an absolute deadline into the time-out that waitReadable takes. A deadline already past
// gives 0 and not a negative number: for a deadline of 5000, a clock at 4700 gives 300 and a clock
// at 5200 gives 0.
int remainingMs(std::int64_t deadline) {
    std::int64_t left = deadline - platform::env().monotonicMilliseconds();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// Takes over a socket that is already connected; the destructor closes it. The gatherer works on
// the same socket, so closing the socket has to be coordinated with it (see the destructor and
// closeBecause).
Connection::Connection(platform::SocketHandle socket, std::string address, std::string service,
                       int waitBound, int exchangeBound)
    : socket_(socket),
      address_(std::move(address)),
      service_(std::move(service)),
      waitBound_(waitBound),
      exchangeBound_(exchangeBound),
      gather_(new SendGather(socket)) {}

// Pending loader writes are not settled here, and a destructor could not report their refusal.
// Call finish first when their answers matter, as DTC_IO_Close does.
Connection::~Connection() {
    gather_.reset();  // what is gathered goes out before the socket closes
    platform::closeSocket(socket_);
}

std::unique_ptr<Connection> Connection::open(const std::string& address, const std::string& name,
                                             const std::string& service, std::string& error) {
    int waitBound = -1;
    int exchangeSetting = kExchangeBoundMs;
    // The checks run before any socket exists and stop at the first failure, so error holds the
    // text of that one.
    if (!waitBoundMilliseconds(waitBound, error) ||
        !exchangeSettingMilliseconds(exchangeSetting, error) || !checkAddress(address, error))
        return nullptr;
    // One bound for the whole open: the connect and the DTC's answer to the open frame.
    const int bound = exchangeBoundMs(waitBound, exchangeSetting);
    // The deadline is taken before the connect, so both steps draw on the same time: with a bound
    // of 1000 ms, a connect that takes 300 ms leaves 700 ms for the answer.
    std::int64_t deadline = platform::env().monotonicMilliseconds() + bound;
    platform::SocketHandle socket = platform::connectSocket(address, error, bound);
    if (socket == platform::kNoSocket) {
        error = "cannot reach the DTC at " + address + " (" + error + ")";
        return nullptr;
    }
    // From here on the object owns the socket, so each early return below closes it through the
    // destructor.
    std::unique_ptr<Connection> connection(
        new Connection(socket, address, service, waitBound, bound));
    // Both names go out with a terminating NUL, which is how the receiver can tell them apart: a
    // name of 2 characters and the service "dtc_io" make 2 + 1 + 6 + 1 = 10 bytes.
    std::vector<std::uint8_t> request(name.begin(), name.end());
    request.push_back(0);
    request.insert(request.end(), service.begin(), service.end());
    request.push_back(0);
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::open),
                       static_cast<std::uint32_t>(request.size()), 0, 0};
    if (!sendFrame(socket, header, request.data(), error)) return nullptr;
    const std::uint8_t* payload = nullptr;
    // The request's header is reused for the answer: after this call, port holds the result, peer
    // the local id and length the size of the reply's payload.
    if (!connection->awaitFrame(FrameKind::openReply, deadline, header, payload, error))
        return nullptr;
    // An answer too short for the 4-byte device state counts as a refusal, even with result 0.
    // Otherwise the error text starts after the state word: a 20-byte payload gives 16 bytes of
    // text, while a 3-byte payload is taken as text from its first byte.
    if (header.port != 0 || header.length < 4) {
        std::string reason(reinterpret_cast<const char*>(payload) + (header.length < 4 ? 0 : 4),
                           header.length < 4 ? header.length : header.length - 4);
        error = "the DTC at " + address + " refused " + service + ": " + reason;
        return nullptr;
    }
    connection->localId_ = header.peer;
    connection->state_ = static_cast<std::int32_t>(loadWord(payload));
    return connection;
}

// Answers DTC_IO_ERROR so that callers can set the text and return in one statement. The bool
// functions discard that value with a comma and return false.
std::int32_t Connection::fail(const std::string& text, std::string& error) {
    error = text;
    return DTC_IO_ERROR;
}

// The reason is recorded first because broken_ is what later operations test before they use the
// socket. Gathered calls are dropped, not sent, and this happens before the close so that the
// gatherer holds nothing for a socket that is gone.
void Connection::closeBecause(const std::string& reason) {
    broken_ = reason;
    gather_->drop();
    platform::closeSocket(socket_);
    socket_ = platform::kNoSocket;
    waitArmed_ = answering_ = false;
}

std::int32_t Connection::send(std::uint32_t peer, std::uint32_t port, const void* data,
                              std::uint32_t length, std::string& error) {
    // Loader answers still due are read first; a refused firmware write therefore makes this send
    // fail before the message goes out.
    if (!settleLoader(error)) return DTC_IO_ERROR;
    // The answer to a call from the DTC belongs to the wait in which the call came; any other
    // send starts a new exchange, and with it a new wait for a reply.
    if (answering_)
        answering_ = false;
    else
        waitArmed_ = false;
    if (length > DTC_IO_MAX_MESSAGE)
        return fail("message of " + std::to_string(length) + " bytes exceeds the largest of " +
                        std::to_string(DTC_IO_MAX_MESSAGE),
                    error);
    if (!data && length > 0)
        return fail("no data for a message of " + std::to_string(length) + " bytes", error);
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::message), length, peer, port};
    // RPC calls on port 0 (after the client-id word, the header's direction byte is 1) that
    // follow another call without a wait between them are gathered: the host waits for a reply,
    // if any, with a receive, which sends them first. The first call after a wait goes at once.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The client-id word takes bytes 0 to 3 and the 8-byte RPC header bytes 4 to 11, hence the
    // minimum of 12; the direction is the header's fourth byte, at 4 + 3 = 7.
    const bool call = port == 0 && length >= 12 && bytes[7] == 1;
    // Uses inBurst_ as the previous send left it, before the next line updates it. In a run of
    // three calls the first is sent directly and the other two are gathered; a message that is no
    // call then flushes both and ends the burst.
    const bool gathered = call && inBurst_;
    inBurst_ = call;
    std::string reason;
    // A direct send flushes first, so it cannot overtake calls gathered earlier.
    const bool sent = gathered ? gather_->add(header, data, reason)
                               : gather_->flush(reason) && sendFrame(socket_, header, data, reason);
    if (!sent) {
        broken_ = "connection to the DTC at " + address_ + " failed: " + reason;
        return fail(broken_, error);
    }
    return DTC_IO_OK;
}

// Ending the burst here is what makes the first call after a wait go out directly. On a broken
// connection it reports the recorded reason and sends nothing.
bool Connection::flushGathered(std::string& error) {
    inBurst_ = false;
    if (!broken_.empty()) return fail(broken_, error), false;
    std::string reason;
    if (gather_->flush(reason)) return true;
    broken_ = "connection to the DTC at " + address_ + " failed: " + reason;
    return fail(broken_, error), false;
}

// Reads until a frame of the wanted kind arrives, and leaves payload pointing into the reader's
// buffer, valid only until the next read. A failure or time-out is stored in broken_ and reported
// at the top of the loop, so the connection stays unusable: frames carry no request number, and a
// late answer could otherwise be matched to a later exchange.
bool Connection::awaitFrame(FrameKind kind, std::int64_t deadline, FrameHeader& header,
                            const std::uint8_t*& payload, std::string& error) {
    for (;;) {
        if (!broken_.empty()) return fail(broken_, error), false;
        auto status = reader_.next(socket_, header, payload);
        if (status == FrameReader::Status::frame) {
            if (header.kind == static_cast<std::uint32_t>(kind)) return true;
            // A message that arrives meanwhile belongs to a later receive. Its bytes are copied
            // because the next read invalidates payload.
            if (header.kind == static_cast<std::uint32_t>(FrameKind::message))
                held_.push_back(Held{header.port, {payload, payload + header.length}});
            continue;
        }
        if (status == FrameReader::Status::oversized) continue;
        if (status != FrameReader::Status::nothing)
            noteBroken(status);
        else if (platform::waitReadable(socket_, remainingMs(deadline)) == 0)
            broken_ = "the DTC at " + address_ + " did not answer within " +
                      std::to_string(exchangeBound_) + " ms";
    }
}

// A call from the DTC (an RPC message whose direction byte is not 2, a reply) is served by the
// host while it goes on waiting for its own reply, so the wait keeps its deadline; the reply,
// or anything that is no RPC message (the answer to the host's introduction), ends the wait.
void Connection::noteDelivered(const std::uint8_t* bytes, std::uint32_t size) {
    constexpr std::uint32_t kRpcHeaderSize = 8;
    constexpr std::uint8_t kReplyDirection = 2;
    // Messages from the DTC are tested at byte 3, not 7 as in send, because no client-id word
    // precedes their RPC header.
    answering_ = size >= kRpcHeaderSize && bytes[3] != kReplyDirection;
    if (!answering_) waitArmed_ = false;
}

std::int32_t Connection::deliver(std::uint32_t port, const std::uint8_t* bytes, std::uint32_t size,
                                 std::uint32_t* sender, std::uint32_t* portOut, void* buffer,
                                 std::uint32_t capacity, std::uint32_t* length, bool endless,
                                 std::string& error) {
    // A message that does not fit is not cut short: 100 bytes for a 64-byte buffer close the
    // connection, and the outputs stay untouched.
    if (size > capacity) {
        const std::string what = "message of " + std::to_string(size) +
                                 " bytes that does not fit the receive buffer of " +
                                 std::to_string(capacity) + " bytes";
        closeBecause("connection closed after a " + what);
        return fail("dropped a " + what + "; connection closed", error);
    }
    // An empty message needs no buffer, so null is accepted for it and memcpy is skipped.
    if (size > 0 && !buffer) return fail("no receive buffer", error);
    if (size > 0) std::memcpy(buffer, bytes, size);
    // The DTC names no sender: a client end hears only the DTC, and reports its own identity.
    if (sender) *sender = localId_;
    if (portOut) *portOut = port;
    if (length) *length = size;
    // Only a receive without limit takes part in the armed wait; one with a time-out leaves
    // waitArmed_ and answering_ as they were.
    if (endless) noteDelivered(bytes, size);
    return DTC_IO_OK;
}

// For a receive with its own time-out, silence is a normal result and the connection stays usable.
// For one without limit it is an error that ends the connection.
std::int32_t Connection::nothingCame(bool endless, std::int32_t timeoutMs, std::string& error) {
    if (!endless) {
        error = "no message within " + std::to_string(timeoutMs) + " ms";
        return DTC_IO_NO_MESSAGE;
    }
    // The bound ended a wait for a reply. A reply that comes later must not be taken for the
    // answer to the next call, so the connection ends here.
    const std::string bound = std::to_string(waitBound_) + " ms";
    closeBecause("connection closed after no answer within " + bound);
    return fail("no answer from the DTC within " + bound, error);
}

std::int32_t Connection::receive(std::uint32_t* sender, std::uint32_t* port, void* buffer,
                                 std::uint32_t capacity, std::uint32_t* length,
                                 std::int32_t timeoutMs, std::string& error) {
    // Both steps come before the wait: the DTC cannot answer calls that are still gathered here,
    // and pending loader answers come ahead in the same stream.
    if (!settleLoader(error) || !flushGathered(error)) return DTC_IO_ERROR;
    const bool endless = timeoutMs < 0;
    const bool unbounded = endless && waitBound_ < 0;
    // Arms the deadline once per wait. With a bound of 5000 ms, a call from the DTC delivered
    // after 2000 ms and answered by send leaves the next receive 3000 ms, not a new 5000. When
    // unbounded, the deadline computed below is not used.
    if (endless && !unbounded && !waitArmed_) {
        waitArmed_ = true;
        waitDeadline_ = platform::env().monotonicMilliseconds() + waitBound_;
    }
    // The clock counts whole milliseconds: one more keeps a wait of N ms from ending before N ms
    // have passed.
    const std::int64_t deadline =
        endless ? waitDeadline_ : platform::env().monotonicMilliseconds() + timeoutMs + 1;
    // Held messages were read from the stream before anything the reader still buffers, so they go
    // first, oldest first, to keep the order of arrival.
    if (!held_.empty()) {
        Held message = std::move(held_.front());
        held_.pop_front();
        return deliver(message.port, message.bytes.data(),
                       static_cast<std::uint32_t>(message.bytes.size()), sender, port, buffer,
                       capacity, length, endless, error);
    }
    // With a wait ahead and nothing buffered, wait first: a read now would mostly find nothing.
    bool waitFirst = timeoutMs != 0 && !reader_.hasFrame();
    for (;;) {
        if (!broken_.empty()) return fail(broken_, error);
        if (waitFirst) {
            waitFirst = false;
            if (unbounded) {
                // When bytes came, the status is nothing and noteBroken leaves broken_ empty, so
                // the next pass goes on to read them.
                noteBroken(reader_.waitForBytes(socket_));
                continue;
            }
            if (platform::waitReadable(socket_, remainingMs(deadline)) == 0)
                return nothingCame(endless, timeoutMs, error);
        }
        FrameHeader header{};
        const std::uint8_t* payload = nullptr;
        auto status = reader_.next(socket_, header, payload);
        if (status == FrameReader::Status::frame) {
            // Frames of other kinds are skipped; the loop then tries the buffer again before it
            // waits.
            if (header.kind != static_cast<std::uint32_t>(FrameKind::message)) continue;
            return deliver(header.port, payload, header.length, sender, port, buffer, capacity,
                           length, endless, error);
        }
        if (status == FrameReader::Status::oversized) {
            const std::string what = "message of " + std::to_string(header.length) +
                                     " bytes, above the largest of " +
                                     std::to_string(DTC_IO_MAX_MESSAGE);
            closeBecause("connection closed after a " + what);
            return fail("dropped a " + what + "; connection closed", error);
        }
        if (status != FrameReader::Status::nothing) {
            noteBroken(status);
        } else if (unbounded) {
            noteBroken(reader_.waitForBytes(socket_));
        } else {
            // Readable bytes may be only part of a frame, so the loop can come here several times.
            // The time left is computed anew each time, which keeps a slow trickle from extending
            // the deadline.
            int left = remainingMs(deadline);
            if (left == 0 || platform::waitReadable(socket_, left) == 0)
                return nothingCame(endless, timeoutMs, error);
        }
    }
}

// Other statuses change nothing, so callers can pass the result of waitForBytes without testing
// it.
void Connection::noteBroken(FrameReader::Status status) {
    if (status == FrameReader::Status::closed)
        broken_ = "the DTC at " + address_ + " closed the connection";
    else if (status == FrameReader::Status::failed)
        broken_ = "connection to the DTC at " + address_ + " failed: " + reader_.error();
}

std::int32_t Connection::ready(std::string& error) {
    if (!settleLoader(error) || !flushGathered(error)) return DTC_IO_ERROR;
    // Buffered data is checked first because the socket no longer shows bytes that the reader has
    // already taken from it.
    if (!held_.empty() || reader_.hasFrame()) return DTC_IO_OK;
    return platform::waitReadable(socket_, 0) == 1 ? DTC_IO_OK : DTC_IO_NO_MESSAGE;
}

// The pointer leads into this object and is valid only while the connection exists. Once
// loaderCall has completed a start, state_ has changed and this answers null.
loader_ops* Connection::loaderTable() {
    if (service_ != "dtc_io" || state_ != DTC_IO_STATE_WAIT_FIRMWARE) return nullptr;
    return &table_;
}

void Connection::setLoaderContext(void* context) { table_.context = context; }

std::int32_t Connection::loaderCall(LoaderOperation operation,
                                    const std::vector<std::uint8_t>& arguments, void* reply,
                                    std::uint32_t replyLength, std::string& error) {
    // Loader replies name no operation and are matched by order alone, so the answers to pipelined
    // writes must be collected before this request is sent.
    if (!flushGathered(error) || !settleLoader(error)) return DTC_IO_ERROR;
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::loader),
                       static_cast<std::uint32_t>(arguments.size()), 0,
                       static_cast<std::uint32_t>(operation)};
    std::string reason;
    if (!sendFrame(socket_, header, arguments.data(), reason)) {
        broken_ = "connection to the DTC at " + address_ + " failed: " + reason;
        return fail(broken_, error);
    }
    const std::uint8_t* payload = nullptr;
    if (!awaitFrame(FrameKind::loaderReply, exchangeDeadline(), header, payload, error))
        return DTC_IO_ERROR;
    // A refusal carries its text as the payload. It fails this operation only: broken_ stays empty
    // and the connection can go on.
    if (header.port != 0) {
        return fail("the DTC refused the firmware operation: " +
                        std::string(reinterpret_cast<const char*>(payload), header.length),
                    error);
    }
    if (reply) {
        // Checked before the copy, so a reply of another size never runs past the caller's buffer
        // or leaves it partly filled.
        if (header.length != replyLength)
            return fail("the DTC answered " + std::to_string(header.length) +
                            " bytes for a read of " + std::to_string(replyLength),
                        error);
        std::memcpy(reply, payload, replyLength);
    }
    // Reached only after the DTC accepted the start; a refused one leaves the state, and with it
    // the loader table, as it was.
    if (operation == LoaderOperation::start) state_ = DTC_IO_STATE_READY;
    return DTC_IO_OK;
}

std::int64_t Connection::exchangeDeadline() const {
    return platform::env().monotonicMilliseconds() + exchangeBound_;
}

std::int32_t Connection::loaderWrite(std::uint32_t address, const std::uint8_t* bytes,
                                     std::uint32_t length, std::string& error) {
    // Tested here because a write may only be queued, without touching the socket. Settling is
    // avoided on purpose of the window: it would wait for the answers to earlier writes each time.
    if (!broken_.empty()) return fail(broken_, error);
    return loaderWindow_.write(*this, address, bytes, length, error) ? DTC_IO_OK : DTC_IO_ERROR;
}

std::int32_t Connection::finish(std::string& error) {
    // A broken connection skips the flush. It then succeeds if no loader write is pending;
    // otherwise settleLoader reports why the connection broke.
    if (broken_.empty() && !flushGathered(error)) return DTC_IO_ERROR;
    if (loaderWindow_.idle()) return DTC_IO_OK;
    return settleLoader(error) ? DTC_IO_OK : DTC_IO_ERROR;
}

bool Connection::settleLoader(std::string& error) {
    if (!broken_.empty()) return fail(broken_, error), false;
    // An idle window costs no exchange, so operations can call this each time.
    return loaderWindow_.idle() || loaderWindow_.settle(*this, error);
}

// Sends one write for the window and returns without its answer, which awaitLoaderAnswer collects
// later; this split lets several writes be under way at once. Gathered calls go first to keep the
// stream in order.
bool Connection::sendLoaderWrite(const std::vector<std::uint8_t>& frame, std::string& error) {
    if (!flushGathered(error)) return false;
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::loader),
                       static_cast<std::uint32_t>(frame.size()), 0,
                       static_cast<std::uint32_t>(LoaderOperation::write)};
    std::string reason;
    if (sendFrame(socket_, header, frame.data(), reason)) return true;
    broken_ = "connection to the DTC at " + address_ + " failed: " + reason;
    return fail(broken_, error), false;
}

// False means that the link failed. A refusal by the DTC still answers true, with a result other
// than 0 and its text in reason, which is copied because payload does not outlive the next read.
bool Connection::awaitLoaderAnswer(std::uint32_t& result, std::string& reason, std::string& error) {
    FrameHeader header{};
    const std::uint8_t* payload = nullptr;
    if (!awaitFrame(FrameKind::loaderReply, exchangeDeadline(), header, payload, error))
        return false;
    result = header.port;
    reason.assign(reinterpret_cast<const char*>(payload), result != 0 ? header.length : 0);
    return true;
}

}  // namespace kestrel_io
