// The Windows connect with a bound (non-blocking, then select) against a peer that never
// completes it: a listener whose queue is full. Under Wine the sockets are the Linux stack's,
// which drops a further connection request, so the connect stays unfinished (Windows itself
// would refuse it).
#include <string>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "adapter/adapter_fixture.h"
#include "platform/environment.h"

namespace k2test {
namespace {

class FullListener {
  public:
    FullListener() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where);
        listen(listener_, 0);
        int size = sizeof where;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        for (bool full = false; !full && fillers_.size() < 16;) {
            SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBlocking = 1;
            ioctlsocket(filler, FIONBIO, &nonBlocking);
            connect(filler, reinterpret_cast<sockaddr*>(&where), sizeof where);
            fillers_.push_back(filler);
            fd_set writable;
            FD_ZERO(&writable);
            FD_SET(filler, &writable);
            timeval wait{0, 300000};
            full = select(0, nullptr, &writable, nullptr, &wait) == 0;
        }
        address_ = "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
    }
    ~FullListener() {
        for (SOCKET filler : fillers_) closesocket(filler);
        closesocket(listener_);
    }
    const std::string& address() const { return address_; }

  private:
    SOCKET listener_ = INVALID_SOCKET;
    std::vector<SOCKET> fillers_;
    std::string address_;
};

TEST(AdapterConnect, TheBoundedConnectEndsAgainstAPeerThatNeverCompletesIt) {
    FullListener peer;
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_ADDRESS", peer.address());
    ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "500");
    SimAdapter io;
    DTC_IO_Handle handle = 0;
    EXPECT_EQ(io.open("kestrel:0", "dtc_io", &handle), DTC_IO_ERROR);
    EXPECT_EQ(std::string(io.getError()), "cannot reach the DTC at " + peer.address() +
                                              " (connect to " + peer.address() +
                                              ": no answer within 500 ms)");
}

}  // namespace
}  // namespace k2test
