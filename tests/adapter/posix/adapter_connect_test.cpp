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

// A peer that takes the connection request but never completes it (its listen queue is full, so
// the request is dropped) must not hold the open past the open's bound of 10 s.
TEST(AdapterConnect, OpenIsBoundedAgainstAPeerThatNeverCompletesTheConnect) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof where;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size), 0);
    // Fill the queue: connect until one connection stays unfinished.
    std::vector<int> fillers;
    for (bool full = false; !full && fillers.size() < 16;) {
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&where), sizeof where);
        fillers.push_back(filler);
        pollfd entry{filler, POLLOUT, 0};
        full = ::poll(&entry, 1, 300) == 0;
    }
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
    setenv("KESTREL_DTC_ADDRESS", address.c_str(), 1);
    SimAdapter io;
    DTC_IO_Handle handle = 0;
    auto before = Clock::now();
    EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR);
    auto waited = Clock::now() - before;
    EXPECT_GE(waited, std::chrono::milliseconds(9500));
    EXPECT_LT(waited, std::chrono::milliseconds(11500));
    EXPECT_EQ(std::string(io.getError()), "cannot reach the DTC at " + address + " (connect to " +
                                              address + ": no answer within 10000 ms)");
    for (int filler : fillers) ::close(filler);
    ::close(listener);
}

}  // namespace
}  // namespace k2test
