// A peer that never completes the connect, made of a listener whose full queue drops the
// connection request: the Linux stack does that, while Windows refuses the request.
#include <chrono>
#include <cstdlib>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "adapter/adapter_fixture.h"

namespace k2test {
namespace {

using Clock = std::chrono::steady_clock;

// A listener whose queue is full, so that a further connection request is dropped and the connect
// never completes.
class FullListener {
  public:
    FullListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where);
        ::listen(listener_, 0);
        socklen_t size = sizeof where;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        // Fill the queue: connect until one connection stays unfinished.
        for (bool full = false; !full && fillers_.size() < 16;) {
            int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&where), sizeof where);
            fillers_.push_back(filler);
            pollfd entry{filler, POLLOUT, 0};
            full = ::poll(&entry, 1, 300) == 0;
        }
        address_ = "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
    }
    ~FullListener() {
        for (int filler : fillers_) ::close(filler);
        ::close(listener_);
    }
    const std::string& address() const { return address_; }

  private:
    int listener_ = -1;
    std::vector<int> fillers_;
    std::string address_;
};

// A peer that takes the connection request but never completes it must not hold the open past
// the bound of the adapter's exchanges (KESTREL_DTC_EXCHANGE_MS; its 10 s when unset:
// adapter_settings_test.cpp).
TEST(AdapterConnect, OpenIsBoundedAgainstAPeerThatNeverCompletesTheConnect) {
    FullListener peer;
    const std::string& address = peer.address();
    setenv("KESTREL_DTC_ADDRESS", address.c_str(), 1);
    setenv("KESTREL_DTC_EXCHANGE_MS", "300", 1);
    SimAdapter io;
    DTC_IO_Handle handle = 0;
    auto before = Clock::now();
    EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR);
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(250)) << "ended by the bound";
    EXPECT_EQ(std::string(io.getError()), "cannot reach the DTC at " + address + " (connect to " +
                                              address + ": no answer within 300 ms)");
}

// With KESTREL_DTC_WAIT_MS the connect follows that bound instead of the exchange bound.
TEST(AdapterConnect, TheWaitBoundAlsoBoundsTheConnect) {
    FullListener peer;
    const std::string& address = peer.address();
    setenv("KESTREL_DTC_ADDRESS", address.c_str(), 1);
    setenv("KESTREL_DTC_WAIT_MS", "300", 1);
    setenv("KESTREL_DTC_EXCHANGE_MS", "5000", 1);
    SimAdapter io;
    DTC_IO_Handle handle = 0;
    EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR);
    EXPECT_EQ(std::string(io.getError()), "cannot reach the DTC at " + address + " (connect to " +
                                              address + ": no answer within 300 ms)");
}

}  // namespace
}  // namespace k2test
