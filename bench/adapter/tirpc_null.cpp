// libtirpc server and client for the null-procedure reference (see tirpc_null.h). The server
// thread runs svc_run for the life of the process: libtirpc has no clean way to end it.
#include "tirpc_null.h"

#include <stdexcept>
#include <thread>

#include <netinet/in.h>
#include <rpc/rpc.h>

namespace k2bench {

namespace {
constexpr unsigned long kProgram = 0x20004B32;
constexpr unsigned long kVersion = 1;

// libtirpc declares xdr_void without parameters; going through void (*)() makes the cast plain.
xdrproc_t voidCodec() {
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(&xdr_void));
}

void dispatch(struct svc_req* request, SVCXPRT* transport) {
    if (request->rq_proc == NULLPROC)
        svc_sendreply(transport, voidCodec(), nullptr);
    else
        svcerr_noproc(transport);
}
}  // namespace

struct TirpcNull::State {
    CLIENT* client = nullptr;
};

TirpcNull::TirpcNull() : state_(new State) {
    SVCXPRT* transport = svctcp_create(RPC_ANYSOCK, 0, 0);
    if (!transport || !svc_register(transport, kProgram, kVersion, dispatch, 0))
        throw std::runtime_error("libtirpc server failed");
    unsigned short port = transport->xp_port;
    std::thread([] { svc_run(); }).detach();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int socket = RPC_ANYSOCK;
    state_->client = clnttcp_create(&address, kProgram, kVersion, &socket, 0, 0);
    if (!state_->client) throw std::runtime_error("libtirpc client failed");
}

TirpcNull::~TirpcNull() {
    if (state_->client) clnt_destroy(state_->client);
    delete state_;
}

bool TirpcNull::call() {
    timeval timeout{5, 0};
    return clnt_call(state_->client, NULLPROC, voidCodec(), nullptr, voidCodec(), nullptr,
                     timeout) == RPC_SUCCESS;
}

}  // namespace k2bench
