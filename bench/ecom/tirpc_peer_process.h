// The ecom_tirpc_peer program (tirpc_peer_main.cpp) as a child process of the benchmark: started
// from the build's output folder, asked over a pipe to time batches of libtirpc null calls.
// One benchmark thread.
#pragma once

#include <string>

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
    bool readLine(std::string& line);

    int pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    std::string input_;
};

}  // namespace k2bench
