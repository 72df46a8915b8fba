// A host connection to the simulator for its own tests, made through the adapter's C functions:
// it opens a service, makes the handshake and calls procedures with the records and codecs of the
// shared protocol declarations, so a test reads like the host's side of one call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel2/xdr.h>

#include "support/sim_adapter.h"
#include "support/sim_wire.h"
#include "xdr/xdr_byte_order.h"

namespace k2test {

class SimClient {
  public:
    // Opens `service` of the simulator the adapter points at and makes the handshake.
    explicit SimClient(SimAdapter& io, const char* service = "dtc_io") : io_(io) {
        ZK_CORE::DTC::xdr_use_network_order();
        ok_ = io_.open("kestrel:0", service, &handle_) == DTC_IO_OK;
        if (!ok_) return;
        send(Bytes{0xCC, 0xEC, 0xCC, 0xEC});
        Bytes answer;
        ok_ = receive(answer) == DTC_IO_OK && answer.size() == 4;
        if (ok_) clientId_ = little32(answer, 0);
    }
    ~SimClient() {
        if (handle_) io_.close(handle_);
    }
    SimClient(const SimClient&) = delete;
    SimClient& operator=(const SimClient&) = delete;

    bool ok() const { return ok_; }
    std::uint32_t clientId() const { return clientId_; }

    // Sends one call; unless `oneWay`, waits for its reply and answers the reply's RPC status
    // with the result bytes in `results`. A one-way call answers 0 once sent.
    int call(std::uint16_t service, std::uint8_t procedure, const Bytes& arguments, Bytes* results,
             bool oneWay = false) {
        const auto sequence = ++sequence_;
        send(withPrefix(clientId_,
                        rpcRequest(service, procedure, static_cast<std::uint16_t>(clientId_),
                                   sequence, arguments)));
        if (oneWay) return 0;
        Bytes reply;
        if (receive(reply) != DTC_IO_OK || reply.size() < 8) return -1;
        if (results) results->assign(reply.begin() + 8, reply.end());
        return reply[2];
    }

    // Procedure P with its declared records: encodes `arguments`, and for a two-way procedure
    // decodes the reply into `result` (free it with release()). Answers the RPC status, or -1
    // when the reply does not decode.
    template <typename P>
    int callRecord(std::uint16_t service, typename P::Arguments& arguments,
                   typename P::Result* result = nullptr) {
        Bytes encoded(70000);
        xdr_stream stream{};
        xdrmem_create(&stream, encoded.data(), static_cast<std::uint32_t>(encoded.size()),
                      XDR_ENCODE);
        EXPECT_EQ(P::Arguments::codec(&stream, &arguments), 1);
        encoded.resize(xdrmem_getpos(&stream));
        Bytes results;
        const int status = call(service, P::number, encoded, &results, P::oneWay);
        if (status != 0 || P::oneWay || !result) return status;
        xdrmem_create(&stream, results.data(), static_cast<std::uint32_t>(results.size()),
                      XDR_DECODE);
        return P::Result::codec(&stream, result) == 1 ? 0 : -1;
    }
    // Frees what a decoded result record holds.
    template <typename Record>
    static void release(Record& record) {
        xdr_stream stream{};
        xdrmem_create(&stream, nullptr, 0, XDR_FREE);
        Record::codec(&stream, &record);
    }

    // The next message from the DTC, waiting at most `timeoutMs`.
    std::int32_t receive(Bytes& bytes, std::int32_t timeoutMs = 5000) {
        bytes.resize(DTC_IO_MAX_MESSAGE);
        std::uint32_t sender = 0, port = 0, length = 0;
        const std::int32_t result =
            io_.receive(handle_, &sender, &port, bytes.data(),
                        static_cast<std::uint32_t>(bytes.size()), &length, timeoutMs);
        bytes.resize(result == DTC_IO_OK ? length : 0);
        return result;
    }

  private:
    void send(const Bytes& bytes) {
        EXPECT_EQ(io_.send(handle_, 0, 0, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                  DTC_IO_OK)
            << io_.getError();
    }

    SimAdapter& io_;
    DTC_IO_Handle handle_ = 0;
    std::uint32_t clientId_ = 0;
    std::uint16_t sequence_ = 0;
    bool ok_ = false;
};

}  // namespace k2test
