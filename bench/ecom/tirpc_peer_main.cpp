// ecom_tirpc_peer: a libtirpc null-procedure server and client in a process of their own, the
// reference row of the ECOM round-trip benchmark. It runs apart from the benchmark so that
// libtirpc's clnt_call and xdr_* never meet the driver's functions of the same names.
//
// The server (svc_tcp on a loopback port, its own thread, as the simulator is its own process)
// answers procedure 0 with no result; the client calls it over one TCP connection. Both ends set
// TCP_NODELAY, as the driver's adapter and the simulator do. Protocol on the standard streams:
// "ready" first (or "error <text>" and exit status 1); then for each line N read, N calls are
// made and the elapsed nanoseconds written as one line. The end of standard input ends it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned long kProgram = 0x20004B32;
constexpr unsigned long kVersion = 1;
const timeval kCallTimeout = {25, 0};

// libtirpc declares xdr_void without parameters; codecs are passed as xdrproc_t.
xdrproc_t voidCodec() {
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
}

int fail(const char* what) {
    std::printf("error %s: %s\n", what, std::strerror(errno));
    std::fflush(stdout);
    return 1;
}

void setNoDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void dispatch(svc_req* request, SVCXPRT* transport) {
    // The accepted connection is known only here; set its option once.
    static int tuned = -1;
    if (transport->xp_fd != tuned) {
        setNoDelay(transport->xp_fd);
        tuned = transport->xp_fd;
    }
    if (request->rq_proc == NULLPROC)
        svc_sendreply(transport, voidCodec(), nullptr);
    else
        svcerr_noproc(transport);
}

// A listening socket on a free loopback port; -1 on failure.
int listenLoopback(sockaddr_in& address) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

CLIENT* connectClient(sockaddr_in address) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return nullptr;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    setNoDelay(fd);
    return clnttcp_create(&address, kProgram, kVersion, &fd, 0, 0);
}

// Makes `count` null calls; answers the nanoseconds taken, or -1 when a call failed.
long long timeCalls(CLIENT* client, long count) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        if (clnt_call(client, NULLPROC, voidCodec(), nullptr, voidCodec(), nullptr, kCallTimeout) !=
            RPC_SUCCESS)
            return -1;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start)
        .count();
}

}  // namespace

int main() {
    sockaddr_in address{};
    int listener = listenLoopback(address);
    if (listener < 0) return fail("listen");
    SVCXPRT* server = svctcp_create(listener, 0, 0);
    // Protocol 0: served on this socket only, not announced to a port mapper.
    if (!server || !svc_register(server, kProgram, kVersion, dispatch, 0)) return fail("svc");
    std::thread([] { svc_run(); }).detach();

    CLIENT* client = connectClient(address);
    if (!client) return fail("client");
    std::printf("ready\n");
    std::fflush(stdout);
    long count = 0;
    while (std::scanf("%ld", &count) == 1) {
        std::printf("%lld\n", timeCalls(client, count));
        std::fflush(stdout);
    }
    clnt_destroy(client);
    return 0;
}
