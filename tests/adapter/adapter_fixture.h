// A test fixture that talks to a simulator process through the adapter's C functions: opens
// connections, makes the handshake, sends calls and collects messages with a wait bound.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "support/sim_adapter.h"
#include "support/sim_process.h"
#include "support/sim_wire.h"

namespace k2test {

struct Message {
    std::int32_t result = DTC_IO_ERROR;
    std::uint32_t port = 0;
    std::uint32_t sender = 0;
    Bytes bytes;
};

class AdapterTest : public ::testing::Test {
  protected:
    // Starts the simulator with `options` and points the adapter at it.
    SimProcess& startSim(std::vector<std::string> options = {}) {
        sim_ = std::make_unique<SimProcess>(std::move(options));
        sim_->exportAddress();
        return *sim_;
    }
    SimProcess& sim() { return *sim_; }

    DTC_IO_Handle open(const char* service = "dtc_io", const char* name = "kestrel:0") {
        DTC_IO_Handle handle = 0;
        EXPECT_EQ(io.open(name, service, &handle), DTC_IO_OK) << io.getError();
        return handle;
    }

    void send(DTC_IO_Handle handle, std::uint32_t port, const Bytes& bytes) {
        ASSERT_EQ(io.send(handle, 0, port, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                  DTC_IO_OK)
            << io.getError();
    }

    Message receive(DTC_IO_Handle handle, std::int32_t timeoutMs = 5000,
                    std::uint32_t capacity = DTC_IO_MAX_MESSAGE) {
        Message message;
        message.bytes.resize(capacity);
        std::uint32_t length = 0;
        message.result = io.receive(handle, &message.sender, &message.port, message.bytes.data(),
                                    capacity, &length, timeoutMs);
        message.bytes.resize(message.result == DTC_IO_OK ? length : 0);
        return message;
    }

    // ECOM_CLIENT_CONNECT; answers the client id the DTC gave.
    std::uint32_t handshake(DTC_IO_Handle handle) {
        send(handle, 0, Bytes{0xCC, 0xEC, 0xCC, 0xEC});
        Message answer = receive(handle);
        EXPECT_EQ(answer.result, DTC_IO_OK) << io.getError();
        EXPECT_EQ(answer.bytes.size(), 4u);
        return answer.bytes.size() >= 4 ? little32(answer.bytes, 0) : 0;
    }

    // Sends an RPC request on port 0 with the client-id prefix and answers the next message.
    Message call(DTC_IO_Handle handle, std::uint32_t clientId, std::uint16_t service,
                 std::uint8_t procedure, const Bytes& arguments = {}, std::uint16_t sequence = 1) {
        send(handle, 0,
             withPrefix(clientId,
                        rpcRequest(service, procedure, static_cast<std::uint16_t>(clientId),
                                   sequence, arguments)));
        return receive(handle);
    }

    SimAdapter io;

  private:
    std::unique_ptr<SimProcess> sim_;
};

}  // namespace k2test
