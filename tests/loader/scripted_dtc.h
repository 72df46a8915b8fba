// An ECOM connection whose far end is a function of the test: every RPC request sent on it is
// handed to `serve`, whose answer (an RPC status and the encoded results, or nothing for a
// one-way procedure) comes back as the reply. For replies that no well-behaved DTC sends, such as
// fewer bytes than a read asked for. The requests are kept for the test to decode. One thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <kestrel2/rpc.h>
#include <kestrel2/xdr.h>

#include "ecom/rpcenv_handle.h"
#include "xdr/rpc_header.h"

namespace k2test {

class ScriptedDtc : public ZK_CORE::DTC::IOAdapter_Connection {
  public:
    struct Request {
        uint16_t service;
        uint8_t procedure;
        std::vector<uint8_t> arguments;
    };
    struct Reply {
        uint8_t status = RPC_OK;
        std::vector<uint8_t> results;
    };
    using Serve = std::function<std::optional<Reply>(const Request&)>;

    explicit ScriptedDtc(Serve serve) : serve_(std::move(serve)), handle_(new RpcenvHandle) {
        handle_->type = 1;
        handle_->connection = this;
        handle_->clientId = 7;
    }
    ~ScriptedDtc() override { handle_->connection = nullptr; }

    // The record of the DTC's ecomconnection service on this connection.
    HandleECom client() { return HandleECom{0, 7, 0, 0, handle_.get()}; }
    const std::vector<Request>& requests() const { return requests_; }

    int32_t getLocalId(uint32_t* id) override {
        *id = 7;
        return 0;
    }
    int32_t getState(void**) override { return 0; }
    int32_t send(uint32_t, uint32_t port, const void* data, uint32_t length,
                 uint32_t* sent) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        const uint32_t prefix = port == 0 ? 4 : 0;  // the client id in front of port-0 messages
        const auto header = ZK_CORE::DTC::RpcHeader::parse(bytes + prefix);
        Request request{header.serviceId(), header.procedure(),
                        std::vector<uint8_t>(bytes + prefix + 8, bytes + length)};
        requests_.push_back(request);
        if (std::optional<Reply> reply = serve_(request)) {
            const auto answer = ZK_CORE::DTC::RpcHeader::reply(reply->status, header.sequence());
            std::vector<uint8_t> message(answer.bytes, answer.bytes + 8);
            message.insert(message.end(), reply->results.begin(), reply->results.end());
            inbox_.push_back(message);
        }
        if (sent) *sent = length;
        return 0;
    }
    int32_t receiveReady(int32_t) override { return inbox_.empty() ? 0 : 1; }
    int32_t receive(uint32_t* sender, uint32_t* port, void* buffer, uint32_t capacity,
                    uint32_t* length, int32_t) override {
        if (inbox_.empty()) return -9;  // the wait ends without a message
        const std::vector<uint8_t> message = inbox_.front();
        inbox_.pop_front();
        if (message.size() > capacity) return -1;
        std::memcpy(buffer, message.data(), message.size());
        *sender = 0;
        *port = 0;
        *length = static_cast<uint32_t>(message.size());
        return 0;
    }
    const std::string& getLastError() const override { return error_; }
    void setLastError(const char* text) override { error_ = text ? text : ""; }

  private:
    Serve serve_;
    std::unique_ptr<RpcenvHandle> handle_;
    std::vector<Request> requests_;
    std::deque<std::vector<uint8_t>> inbox_;
    std::string error_;
};

// `record` encoded with `codec`, as the bytes of a message.
template <typename Record>
std::vector<uint8_t> encodeRecord(Record& record) {
    std::vector<uint8_t> bytes(4096);
    xdr_stream out{};
    xdrmem_create(&out, bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_ENCODE);
    if (!Record::codec(&out, &record)) return {};
    bytes.resize(xdrmem_getpos(&out));
    return bytes;
}

// Releases what decoding put into `record`.
template <typename Record>
void freeRecord(Record& record) {
    xdr_stream stream{};
    stream.operation = XDR_FREE;
    Record::codec(&stream, &record);
}

// Decodes a request's arguments into `record` (free it with freeRecord); false when they do not
// decode.
template <typename Record>
bool decodeRecord(std::vector<uint8_t> bytes, Record& record) {
    bytes.resize(bytes.size() + 4);  // a whole word past the end, as the ECOM layer rounds up
    xdr_stream in{};
    xdrmem_create(&in, bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_DECODE);
    return Record::codec(&in, &record) != 0;
}

}  // namespace k2test
