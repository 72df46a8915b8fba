// The ecom_tirpc_peer program (tirpc_peer_main.cpp) as a child process of the benchmark: started
// from the build's output folder, asked over a pipe to time batches of libtirpc null calls.
// One benchmark thread.
#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"

namespace k2bench {

class TirpcPeerProcess {
  public:
    // Starts the peer and waits for its "ready"; throws std::runtime_error when it does not
    // start or reports an error.
    TirpcPeerProcess();
    // Ends the peer and waits for it.
    ~TirpcPeerProcess();
    TirpcPeerProcess(const TirpcPeerProcess&) = delete;
    TirpcPeerProcess& operator=(const TirpcPeerProcess&) = delete;

    // Nanoseconds that `count` null calls took in the peer; negative when a call failed or the
    // peer did not answer.
    long long timeCalls(long count);

  private:
    void end();

    std::unique_ptr<k2test::ChildProcess> peer_;
};

}  // namespace k2bench
