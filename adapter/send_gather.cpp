// Gathered RPC calls of a connection (see send_gather.h).
#include "send_gather.h"

#include <chrono>

#include "platform/env.h"

namespace kestrel_io {

namespace platform = ZK_CORE::platform;

namespace {
// A batch is sent once it holds this much: about one largest frame.
constexpr std::size_t kBatchBytes = kFrameHeaderSize + kMaxFramePayload;
}  // namespace

SendGather::~SendGather() {
    std::string ignored;
    flush(ignored);
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (flusher_.joinable()) flusher_.join();
}

bool SendGather::add(const FrameHeader& header, const void* payload, std::string& error) {
    bool full = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!failure_.empty()) return error = failure_, false;
        std::uint8_t head[kFrameHeaderSize];
        storeWord(head, header.kind);
        storeWord(head + 4, header.length);
        storeWord(head + 8, header.peer);
        storeWord(head + 12, header.port);
        bytes_.insert(bytes_.end(), head, head + sizeof head);
        const auto* body = static_cast<const std::uint8_t*>(payload);
        if (header.length > 0) bytes_.insert(bytes_.end(), body, body + header.length);
        full = bytes_.size() >= kBatchBytes;
        if (!full && due_ == 0) due_ = platform::env().monotonicMilliseconds() + kHoldMs;
        if (!flusher_.joinable()) flusher_ = std::thread([this] { run(); });
    }
    if (full) return flush(error);
    wake_.notify_one();
    return true;
}

bool SendGather::flush(std::string& error) {
    std::lock_guard<std::mutex> hold(sending_);
    return sendBatch(error);
}

// REQUIRES: sending_ is held.
bool SendGather::sendBatch(std::string& error) {
    platform::SocketHandle socket;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!failure_.empty()) return error = failure_, false;
        if (bytes_.empty()) return true;
        batch_.swap(bytes_);
        bytes_.clear();
        due_ = 0;
        socket = socket_;
    }
    std::string reason;
    const bool sent = platform::sendAll(socket, batch_.data(), batch_.size(), nullptr, 0, reason);
    batch_.clear();
    if (sent) return true;
    std::lock_guard<std::mutex> guard(lock_);
    if (failure_.empty()) failure_ = reason;
    error = failure_;
    return false;
}

void SendGather::drop() {
    std::lock_guard<std::mutex> hold(sending_);
    std::lock_guard<std::mutex> guard(lock_);
    bytes_.clear();
    due_ = 0;
    socket_ = platform::kNoSocket;
    if (failure_.empty()) failure_ = "connection closed";
}

void SendGather::run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        if (due_ == 0) {
            wake_.wait(guard);
            continue;
        }
        const std::int64_t left = due_ - platform::env().monotonicMilliseconds();
        if (left > 0) {
            wake_.wait_for(guard, std::chrono::milliseconds(left));
            continue;
        }
        guard.unlock();
        {
            std::lock_guard<std::mutex> hold(sending_);
            std::string ignored;  // the failure is kept for the connection's next operation
            sendBatch(ignored);
        }
        guard.lock();
    }
}

}  // namespace kestrel_io
